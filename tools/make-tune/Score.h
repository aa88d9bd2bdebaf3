// The intro's tune: its instruments and its score.
#pragma once

#include "Xm.h"

namespace kvvn::tune {

// The whole module: 8 channels, speed 6 at 125 BPM (a row is a sixteenth
// note), 13 orders of 64 rows, looping back to the first A section.
TXmModule ComposeTune();

}  // namespace kvvn::tune
