// The starfield: 5,001 stars that fly toward the viewer out of a ring around
// the screen centre while drifting along a slowly turning swirl, plotted as
// grey pixels straight into the frame buffer.
#pragma once

#include "Demo.h"
#include "Random.h"
#include "UnitTamo_DIB.h"

namespace kvvn::effects {

// Star set-up: every star on a circle of radius 200 at a random depth, then
// the swirl angle. Draws from Random in table order.
void SetupStars(TDemo& Demo, TRandom& Random, double& SwirlAngle);

// One tick: turns the swirl, moves every star, gives stars that left the
// view a new start at the far plane and plots the others into DIB.
void MoveStars(TDemo& Demo, TRandom& Random, double& SwirlAngle, render::TDIB& DIB);

}  // namespace kvvn::effects
