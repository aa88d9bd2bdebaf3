// The starfield: 5,001 stars that fly toward the viewer out of a ring around
// the screen centre while drifting along a slowly turning swirl, plotted as
// grey pixels straight into the frame buffer's pixels.
#pragma once

#include "Demo.h"
#include "Pixels.h"
#include "Random.h"

namespace kvvn::effects {

// Star set-up: every star on a circle of radius 200 at a random depth, then
// the swirl angle. Draws from Random in table order.
void SetupStars(TDemo& Demo, TRandom& Random, double& SwirlAngle);

// One tick: turns the swirl, moves every star, gives stars that left the
// view a new start at the far plane and plots the others into Target, an
// 800-pixel-wide frame buffer (pixel index y * 800 + x). Never writes past
// the end of Target, whatever its size.
// When Plotted is given (room for kStarCount indices) the index of every
// pixel written is stored there, in the order written, so that the caller
// can take exactly those pixels back next tick instead of clearing the whole
// frame buffer. Returns how many pixels were written.
int32_t MoveStars(TDemo& Demo, TRandom& Random, double& SwirlAngle, const pixels::TPixels& Target,
                  int32_t* Plotted = nullptr);

}  // namespace kvvn::effects
