// The tune's score notation and the arranger that turns it into XM patterns.
//
// A section is one 64-row pattern (four bars of 16 rows) written as text:
//  - chords: "Dm:16 A#:16 F:32" (root, quality "" / "m" / "sus4", length in rows)
//  - lead:   one token per row, bars split by "|":
//              C-5  note (tracker spelling, sharps only)   .  empty row
//              ==   key off      ~  vibrato goes on (4 00)  ^  portamento goes on (3 00)
//            a note or an empty "." may carry "vXX" (volume, hex 00..40) and
//            ":EPP" (effect E with parameter PP, hex), e.g. "E-6:318" or ".:A02"
//  - arp, bass: rhythm figures read against the chords, one character a row
//            (a 16-character figure repeats every bar):
//              arp:  x new chord note  ~ keep arpeggiating  . let ring  = key off
//              bass: R root  O root an octave up  5 fifth  3 third
//                    A approach: a semitone below the next chord's root
//                    . let ring  - key off
//  - beat (kick/snare/toms) and hats: one character a row:
//              k kick  b soft kick  s snare  g ghost snare  1..9 snare at rising levels
//              H M L high, middle, low tom
//              h closed hat  - soft closed hat  o open hat  c crash   . nothing
// Pads are voiced by the arranger: two voices that move to the nearest tones
// of each chord and hold common tones. The echo channel repeats the lead
// three rows later at half volume, doubles it a diatonic third (at 5/8 of
// its volume) or an octave below (at 3/4), or plays a counter-melody of its
// own (written like the lead).
// A section may be transposed: its lead, counter-melody and chords (and so
// its bass, arpeggio and pads) move by that many semitones.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "Xm.h"

namespace kvvn::tune {

inline constexpr int kRowsPerSection = 64;

// Channels of the tune, left to right as a tracker shows them.
enum TChannel : int { kLead, kEcho, kArp, kPadLow, kPadHigh, kBass, kBeat, kHats, kChannelCount };

// Instrument numbers as the patterns use them (1-based, in file order).
enum TInstrument : std::uint8_t {
  kInsLead = 1, kInsEcho, kInsArp, kInsPad, kInsBass,
  kInsKick, kInsSnare, kInsTom, kInsClosedHat, kInsOpenHat, kInsCrash,
  // kBassSweepSteps copies of the bass, each with its filter a little more
  // open: a section with Sweep steps through them across its 64 rows.
  kInsBassSweep,
};
inline constexpr int kBassSweepSteps = 8;

enum class TEcho { kNone, kDelay, kHarmony, kOctave, kCounter };

struct TSection {
  std::string_view Name;
  std::string_view Chords;
  std::string_view Lead;
  TEcho Echo = TEcho::kNone;
  std::string_view Arp;
  int ArpVolume = 0;     // 0..64; 0 = the arp is silent
  std::string_view Bass;
  int BassVolume = 0;
  int PadVolume = 0;     // 0 = pads silent
  std::string_view Beat;
  std::string_view Hats;
  std::string_view Counter = {};  // the echo channel's own line (TEcho::kCounter)
  int Transpose = 0;              // semitones
  bool Sweep = false;             // the bass's filter opens across the section
  int LeadVolume = -1;            // 0..64 for lead notes without their own; -1: the instrument's
};

// One row of a parsed melodic line. note: 0 none, 1..96, kNoteOff.
struct TStep {
  int Note = 0;
  int Volume = -1;  // -1: none
  int Effect = 0;
  int Param = 0;
  bool HasEffect = false;
};

struct TChord {
  int Root = 0;               // pitch class, C = 0
  std::vector<int> Intervals; // above the root, e.g. {0, 3, 7}
  int Rows = 0;
  int FirstRow = 0;           // within its section
};

// Parsers; each throws std::invalid_argument naming the bad token.
int ParseNote(std::string_view Text);  // "C-4" -> 49 (XM note number)
std::vector<TStep> ParseLine(std::string_view Text, int Rows);
std::vector<TChord> ParseChords(std::string_view Text, int Rows);
std::string ParseFigure(std::string_view Text);  // drops spaces and bars

// Builds one pattern per section, in order. `Restart` is the order the song
// loops back to; the echo and the bass approach notes at the loop seam are
// taken from the sections that really precede and follow it.
std::vector<TXmPattern> ArrangeSections(const std::vector<TSection>& Sections, int Restart);

}  // namespace kvvn::tune
