// The tune, "Velmorath" in D minor. Sections, in playing order:
//
//   0 intro     pad, arpeggio, bass and a half-time kick; the lead's pickup (D E)
//   1 A1        the hook (F . . E . . D . E) over Dm Bb F C, echoed three rows later
//   2 A2        the hook answered downward, then upward over Dm Bb Gm A
//   3 A3        the hook ornamented, climbing to C-6, a counter-melody on the echo
//   4 A4        the hook, then the answer reaching D-6, tom fill into B
//   5 B1        long legato lines an octave up over Bb C Am Dm, with a portamento;
//               the lead at full volume over its octave double, the bass's
//               filter opening across the section
//   6 B2        rising run, the sus4 on A resolving to C#; the sweep again
//   7 break 1   drums out, the hook's tail alone and quiet, pads swell
//   8 break 2   a soft kick returns, snare roll builds to the pickup
//   9 A'1       the hook turned, with a diatonic harmony a third below
//  10 A'2       the answer in harmony, opening from A
//  11 B3        B again at full drums, a whole tone up, with the sweep
//  12 turn      a descending cadence onto A, the same pickup as the intro
//  -> loops to order 1 (A1): same tempo, same pickup, drums fill into the crash.
//
// The hook comes in at 7.68 s. Drum bars are put together differently in
// every section, and a crash marks only the entry of a section.
#include "Score.h"

#include <string>
#include <string_view>
#include <vector>

#include "Notation.h"
#include "Synth.h"

namespace kvvn::tune {
namespace {

constexpr int kSpeed = 6;
constexpr int kBpm = 125;
constexpr int kRestartOrder = 1;

// ---------------------------------------------------------------- instruments

TXmEnvelope Envelope(std::vector<std::pair<std::uint16_t, std::uint16_t>> Points, int Sustain) {
  TXmEnvelope e;
  e.Points = std::move(Points);
  e.Sustain = Sustain;
  return e;
}

// A looped single-cycle (or multi-cycle) voice tuned so C-4 sounds middle C.
TXmSample PitchedSample(const std::vector<float>& Wave, double Peak, std::uint8_t Volume, std::uint8_t Pan,
                       int ExtraFinetune = 0) {
  const TSampleTuning t = TuneForRate(PitchedRate());
  TXmSample s;
  s.Data = ToPcm16(Wave, Peak);
  s.LoopStart = 0;
  s.LoopLength = static_cast<std::uint32_t>(s.Data.size());
  s.Volume = Volume;
  s.Panning = Pan;
  s.RelativeNote = t.RelativeNote;
  s.Finetune = static_cast<std::int8_t>(t.Finetune + ExtraFinetune);
  return s;
}

// A one-shot drum synthesised at 44,100 frames a second and played at C-4.
template <typename TRecipe>
TXmSample DrumSample(TRecipe Recipe, double Peak, std::uint8_t Volume, std::uint8_t Pan) {
  const TSampleTuning t = TuneForRate(44100.0);
  TXmSample s;
  s.Data = ToPcm16(Recipe(t.Rate), Peak);
  s.Volume = Volume;
  s.Panning = Pan;
  s.RelativeNote = t.RelativeNote;
  s.Finetune = t.Finetune;
  return s;
}

std::vector<TXmInstrument> Instruments() {
  std::vector<TXmInstrument> list;

  // 1: the lead, a pulse whose width sweeps 12 % .. 45 % and back over 128
  // cycles (about four times a second around C-5); quick attack, settles to
  // a singing sustain, with a delayed auto-vibrato on held notes.
  TXmInstrument lead{"lead pwm pulse", PitchedSample(PulseWidthSweep(128, 0.12, 0.45, 24), 0.99, 52, 128),
                    Envelope({{0, 64}, {6, 54}, {40, 46}}, 2), 0x300};
  lead.VibratoType = 0;
  lead.VibratoSweep = 40;
  lead.VibratoDepth = 3;
  lead.VibratoRate = 28;
  list.push_back(lead);

  // 2: echo and harmony, a softer saw, 6 cents sharp so it chorus-beats
  // against the lead; panned right.
  list.push_back({"echo saw", PitchedSample(SawCycle(20), 0.99, 38, 196, 8),
                  Envelope({{0, 64}, {8, 50}, {40, 44}}, 2), 0x300});

  // 3: arpeggio, a square pluck panned left.
  list.push_back({"arp square", PitchedSample(PulseCycle(0.5, 16), 0.99, 34, 64),
                  Envelope({{0, 64}, {3, 42}, {14, 28}}, 2), 0x1800});

  // 4: pad, three slowly beating saws; soft attack, long release.
  list.push_back({"pad saw stack", PitchedSample(DetunedSawStack(256, 12), 0.99, 42, 128),
                  Envelope({{0, 20}, {10, 44}, {40, 56}, {100, 48}}, 3), 0x180});

  // 5: bass, twelve partials so the line carries on small speakers;
  // short-released so the figure stays tight.
  const TXmEnvelope bassEnvelope = Envelope({{0, 64}, {8, 52}, {40, 42}}, 2);
  list.push_back({"growl bass", PitchedSample(GrowlBassCycle(0.7), 0.99, 44, 128), bassEnvelope, 0x1000});

  // 6..11: drums, one-shots whose decay is in the waveform.
  list.push_back({"kick", DrumSample(Kick, 0.99, 46, 128), {}, 0});
  list.push_back({"snare", DrumSample(Snare, 0.99, 52, 120), {}, 0});
  list.push_back({"tom", DrumSample(Tom, 0.99, 54, 140), {}, 0});
  list.push_back({"closed hat",
                  DrumSample([](double R) { return Cymbal(R, 0.12, 0.025, 7000.0); }, 0.99, 64, 176), {}, 0});
  list.push_back({"open hat",
                  DrumSample([](double R) { return Cymbal(R, 0.60, 0.16, 6000.0); }, 0.99, 58, 176), {}, 0});
  list.push_back({"crash",
                  DrumSample([](double R) { return Cymbal(R, 2.40, 0.70, 3500.0); }, 0.99, 42, 92), {}, 0});
  // 12..19: the bass behind a filter that opens step by step, for the
  // chorus's sweep. The samples are peaked alike, so the level follows the
  // filter: dark and soft at first, bright and full at the end.
  for (int step = 0; step < kBassSweepSteps; ++step) {
    // Opening slowly at first, as a filter knob turned by ear does.
    const double t = static_cast<double>(step) / (kBassSweepSteps - 1);
    const double brightness = t * t;
    const auto volume = static_cast<std::uint8_t>(48 + step);
    list.push_back({"bass sweep " + std::to_string(step + 1), PitchedSample(GrowlBassCycle(brightness), 0.99, volume, 128),
                    bassEnvelope, 0x1000});
  }
  return list;
}

// ---------------------------------------------------------------- the score

// Lead bars, one token a row (see Notation.h).
#define REST ". . . . . . . . . . . . . . . . | "
#define PICKUP ". . . . . . . . . . . . D-5 . E-5 ."
#define HOOK "F-5 . . E-5 . . D-5 . E-5 . . . A-4 . C-5 . | "

constexpr std::string_view kLeadIntro2 = REST REST REST PICKUP;

constexpr std::string_view kLeadA1 =
    HOOK
    "D-5 . . . .:463 ~ ~ ~ C-5 . D-5 . F-5 . . . | "
    "A-5 . . G-5 . . F-5 . G-5 . . . C-5 . D-5 . | "
    "E-5 . . . .:463 ~ ~ ~ ~ ~ ~ ~ D-5 . E-5 .";
constexpr std::string_view kLeadA2 =
    "F-5 . . E-5 . . D-5 . C-5 . . . D-5 . F-5 . | "
    "D-5 . . . . . F-5 . G-5 . . . A-5 . . . | "
    "A#5 . . . .:463 ~ ~ ~ A-5 . G-5 . F-5 . G-5 . | "
    "A-5 . . . .:464 ~ ~ ~ ~ ~ ~ ~ D-5 . E-5 .";
constexpr std::string_view kLeadA3 =
    "F-5 . . E-5 . . D-5 . E-5 . F-5 . A-5 . C-6 . | "
    "D-6 . . . .:463 ~ ~ ~ C-6 . A#5 . A-5 . F-5 . | "
    "A-5 . . G-5 . . F-5 . G-5 . A-5 . C-6 . A-5 . | "
    "G-5 . . . .:463 ~ ~ ~ E-5 . . . D-5 . E-5 .";
constexpr std::string_view kLeadA4 =
    HOOK
    "D-5 . . . F-5 . . . A#5 . . . D-6 . . . | "
    "D-6 . . C-6 . . A#5 . A-5 . . . G-5 . A#5 . | "
    "A-5 . . . .:464 ~ ~ ~ ~ ~ ~ ~ .:604 .:604 == .";
// A'1 and A'2: the hook turned, then A1's and A4's lines.
constexpr std::string_view kLeadA1Turned =
    "F-5 . E-5 F-5 . . D-5 . E-5 . . . A-4 . C-5 . | "
    "D-5 . . . .:463 ~ ~ ~ C-5 . D-5 . F-5 . . . | "
    "A-5 . . G-5 . . F-5 . G-5 . . . C-5 . D-5 . | "
    "E-5 . . . .:463 ~ ~ ~ ~ ~ ~ ~ D-5 . E-5 .";
constexpr std::string_view kLeadA4Turned =
    "A-5 . . G-5 . . F-5 . E-5 . . . C-5 . E-5 . | "
    "D-5 . . . F-5 . . . A#5 . . . D-6 . . . | "
    "D-6 . . C-6 . . A#5 . A-5 . . . G-5 . A#5 . | "
    "A-5 . . . .:464 ~ ~ ~ ~ ~ ~ ~ .:604 .:604 == .";
constexpr std::string_view kLeadB1 =
    "D-6 . . . . . . . C-6 . . . A#5 . . . | "
    "C-6 . . . .:463 ~ ~ ~ ~ ~ ~ ~ G-5 . A-5 . | "
    "A-5 . . . . . . . C-6 . . . E-6:306 ^ ^ ^ | "
    "D-6 . . . .:463 ~ ~ ~ ~ ~ ~ ~ .:602 .:602 .:602 .:602";
constexpr std::string_view kLeadB2 =
    "F-5 . G-5 . A-5 . A#5 . . . D-6 . . . . . | "
    "C-6 . . . . . A#5 . A-5 . . . G-5 . . . | "
    "A#5 . . . .:463 ~ ~ ~ A-5 . G-5 . F-5 . D-5 . | "
    "D-5 . . . . . . . C#5 . . . .:463 ~ ~ ~";
constexpr std::string_view kLeadBreak1 =
    REST REST
    "D-5v20 . . C-5v20 . . A#4v20 . C-5v20 . . . . . . . | "
    "D-5v20 . . . .:463 ~ ~ ~ .:A01 .:A01 .:A01 .:A01 == . . .";
constexpr std::string_view kLeadBreak2 =
    "A#4v20 . . A-4v20 . . G-4v20 . A-4v20 . . . D-5v22 . . . | "
    "D-5v22 . . . .:463 ~ ~ ~ ~ ~ ~ ~ == . . . | "
    REST PICKUP;
constexpr std::string_view kLeadTurn =
    "G-5 . . . .:463 ~ ~ ~ E-5 . . . C-5 . E-5 . | "
    "A#5 . . A-5 . . G-5 . F-5 . . . D-5 . F-5 . | "
    "F-5 . . . .:463 ~ ~ ~ ~ ~ ~ ~ A-4 . D-5 . | "
    "C#5 . . . .:463 ~ ~ ~ .:604 .:604 . . D-5 . E-5 .";

// The echo channel's own line under A3: long notes in the gaps of the
// hook, moving against it.
constexpr std::string_view kCounterA3 =
    "A-4 . . . . . . . F-4 . . . D-4 . E-4 . | "
    "F-4 . . . .:463 ~ ~ ~ D-4 . F-4 . A#4 . A-4 . | "
    "C-5 . . . . . A-4 . . . F-4 . A-4 . C-5 . | "
    "E-5 . . . .:463 ~ ~ ~ D-5 . C-5 . G-4 . A-4 .";

#undef REST
#undef PICKUP
#undef HOOK

// Harmony.
constexpr std::string_view kChordsI = "Dm:16 A#:16 F:16 C:16";
constexpr std::string_view kChordsA2 = "Dm:16 A#:16 Gm:16 A:16";
constexpr std::string_view kChordsB1 = "A#:16 C:16 Am:16 Dm:16";
constexpr std::string_view kChordsB2 = "A#:16 C:16 Gm:16 Asus4:8 A:8";
constexpr std::string_view kChordsBreak1 = "Dm:32 A#:32";
constexpr std::string_view kChordsBreak2 = "Gm:32 A:16 Asus4:8 A:8";
constexpr std::string_view kChordsTurn = "C:16 A#:16 Dm:16 A:16";

// Arpeggio and bass figures, one bar each (they repeat every bar).
constexpr std::string_view kArpShimmer = "x~~~~~~~x~~~~~~~";
constexpr std::string_view kArpGroove = "x~~=x~=x~~=x~x~=";
// The chorus: a new arpeggio every row.
constexpr std::string_view kArpDrive = "xxxxxxxxxxxxxxxx";
constexpr std::string_view kArpBreak = "x~~~x~~~x~~~x~~~";

constexpr std::string_view kBassIntro = "R.......R...5.A.";
constexpr std::string_view kBassGroove = "R.RO..R.R.OR..5A";
constexpr std::string_view kBassDrive = "R.R.O.R.R.R.O.5A";
constexpr std::string_view kBassLong = "R...............";
constexpr std::string_view kBassBuild =
    "R............... R............... R.......R.......  R.R.R.R.O.O.O.OA";

// Drums: kick/snare/toms, then hats and cymbals, one bar each. Sections
// put the bars together in their own order, so that few bars of the loop
// repeat the bar of another place; crashes mark only a section's entry.
#define G1 "k..gs..k.gk.s..g "
#define G2 "k..gs.gk..k.s..g "
#define G3 "k...s..k.gk.s.g. "
#define G4 "k.g.s..kk.g.s..g "
#define D1 "k...s.gkk..gs..g "
#define D2 "k.g.s.gkk..gs.gk "
#define D3 "k...s.gkk.g.s..g "
#define FILL_SNARE "k..gs..k.gk.s3s7 "
#define FILL_TOMS "k..gs..kHH.MM.LL "
#define FILL_ROLL "k..gs..k3.5.7.99 "
#define FILL_BREAK "k..gs.gkk.3.5s7s "
#define H1 "h.h-h.h-h.h-h.o. "
#define H2 "h-h-h.h-h-h-h.o. "
#define H3 "h.h-h.hhh.h-h.o- "
#define H4 "h.h-o.h-h.h-h.o. "
#define H1_CRASH "c.h-h.h-h.h-h.o. "
#define H2_CRASH "c-h-h.h-h-h-h.o. "
#define H4_CRASH "c.h-o.h-h.h-h.o. "
// The chorus: open hats on every offbeat eighth.
#define O1 "h-o-h-o-h-o-h-o- "
#define O2 "h-o-h-o-h-o-hho- "
#define O3 "h-o-h-ooh-o-h-o- "
#define O1_CRASH "c-o-h-o-h-o-h-o- "

constexpr std::string_view kBeatIntro2 = "k.......k....... k.......k....... k.......k....... k.......k.g.s5s8";
constexpr std::string_view kBeatA1 = G1 G2 G1 FILL_SNARE;
constexpr std::string_view kBeatA2 = G3 G1 G4 FILL_TOMS;
constexpr std::string_view kBeatA3 = G2 G4 G3 FILL_SNARE;
constexpr std::string_view kBeatA4 = G4 G3 G2 FILL_TOMS;
constexpr std::string_view kBeatB1 = D1 D2 D1 FILL_SNARE;
constexpr std::string_view kBeatB2 = D2 D3 D1 FILL_BREAK;
constexpr std::string_view kBeatB3 = D3 D1 D2 FILL_SNARE;
constexpr std::string_view kBeatA5 = G1 G3 G2 FILL_SNARE;
constexpr std::string_view kBeatA6 = G2 G4 G1 FILL_TOMS;
constexpr std::string_view kBeatBuild = "................ ................ b...b...b...b... b.2.3.4.55667789";
constexpr std::string_view kBeatTurn = G3 G2 G4 FILL_ROLL;

constexpr std::string_view kHatsIntro2 = "h.-.h.-.h.-.h.-. h.-.h.-.h.-.h.-. h.-.h.-.h.-.h.-. h.-.h.-.h.-.o...";
constexpr std::string_view kHatsA1 = H1_CRASH H1 H2 H1;
constexpr std::string_view kHatsA2 = H2 H3 H1 H4;
constexpr std::string_view kHatsA3 = H3 H1 H4 H2;
constexpr std::string_view kHatsA4 = H1 H4 H2 H3;
constexpr std::string_view kHatsA5 = H4_CRASH H4 H2 H1;
constexpr std::string_view kHatsA6 = H3 H2 H4 H1;
constexpr std::string_view kHatsB1 = O1_CRASH O1 O2 O1;
constexpr std::string_view kHatsB2 = O2 O3 O1 O3;
constexpr std::string_view kHatsB3 = O1_CRASH O3 O2 O1;
constexpr std::string_view kHatsBreak1 = "-............... ................ -...-...-...-... -...-...-...-.-.";
constexpr std::string_view kHatsBreak2 = "-...-...-...-... -...-...-...-... h.h.h.h.h.h.h.h. h-h-h-h-h-h-h-h-";
constexpr std::string_view kHatsTurn = H2_CRASH H1 H2 "h.h-h.h-h.h-o...";

#undef G1
#undef G2
#undef G3
#undef G4
#undef D1
#undef D2
#undef D3
#undef FILL_SNARE
#undef FILL_TOMS
#undef FILL_ROLL
#undef FILL_BREAK
#undef H1
#undef H2
#undef H3
#undef H4
#undef H1_CRASH
#undef H2_CRASH
#undef H4_CRASH
#undef O1
#undef O2
#undef O3
#undef O1_CRASH

// The chorus: the lead at full volume over a fuller bass, with arpeggio and
// pads kept under it.
constexpr int kChorusLead = 64;
constexpr int kChorusBass = 64;
constexpr int kChorusArp = 20;
constexpr int kChorusPad = 26;

std::vector<TSection> Sections() {
  // The last B (B3) is lifted a whole tone, to E minor; the turn leads back
  // from its E minor through C and Bb to the A that opens D minor again.
  //       name        chords         lead          echo            arp          vol  bass        vol pad beat         hats
  return {
      {"intro", kChordsI, kLeadIntro2, TEcho::kDelay, kArpShimmer, 28, kBassIntro, 52, 40, kBeatIntro2, kHatsIntro2},
      {"A1", kChordsI, kLeadA1, TEcho::kDelay, kArpGroove, 22, kBassGroove, 48, 24, kBeatA1, kHatsA1},
      {"A2", kChordsA2, kLeadA2, TEcho::kDelay, kArpGroove, 22, kBassGroove, 48, 24, kBeatA2, kHatsA2},
      {"A3", kChordsI, kLeadA3, TEcho::kCounter, kArpGroove, 24, kBassGroove, 48, 24, kBeatA3, kHatsA3, kCounterA3},
      {"A4", kChordsA2, kLeadA4, TEcho::kDelay, kArpGroove, 24, kBassGroove, 48, 24, kBeatA4, kHatsA4},
      {"B1", kChordsB1, kLeadB1, TEcho::kOctave, kArpDrive, kChorusArp, kBassDrive, kChorusBass, kChorusPad, kBeatB1, kHatsB1, {}, 0, true, kChorusLead},
      {"B2", kChordsB2, kLeadB2, TEcho::kOctave, kArpDrive, kChorusArp, kBassDrive, kChorusBass, kChorusPad, kBeatB2, kHatsB2, {}, 0, true, kChorusLead},
      {"break 1", kChordsBreak1, kLeadBreak1, TEcho::kDelay, kArpBreak, 8, kBassLong, 12, 6, "", kHatsBreak1},
      {"break 2", kChordsBreak2, kLeadBreak2, TEcho::kDelay, kArpBreak, 8, kBassBuild, 16, 6, kBeatBuild, kHatsBreak2},
      {"A'1", kChordsI, kLeadA1Turned, TEcho::kHarmony, kArpGroove, 28, kBassGroove, 56, 32, kBeatA5, kHatsA5},
      {"A'2", kChordsA2, kLeadA4Turned, TEcho::kHarmony, kArpGroove, 28, kBassGroove, 56, 32, kBeatA6, kHatsA6},
      {"B3", kChordsB1, kLeadB1, TEcho::kOctave, kArpDrive, kChorusArp, kBassDrive, kChorusBass, kChorusPad, kBeatB3, kHatsB3, {}, 2, true, kChorusLead},
      {"turn", kChordsTurn, kLeadTurn, TEcho::kDelay, kArpGroove, 28, kBassGroove, 54, 34, kBeatTurn, kHatsTurn},
  };
}

}  // namespace

TXmModule ComposeTune() {
  TXmModule m;
  m.Name = "velmorath";
  m.Tracker = "kvvn make-tune";
  m.Channels = kChannelCount;
  m.Speed = kSpeed;
  m.Bpm = kBpm;
  m.Restart = kRestartOrder;
  const std::vector<TSection> sections = Sections();
  m.Patterns = ArrangeSections(sections, kRestartOrder);
  for (std::size_t i = 0; i < m.Patterns.size(); ++i) m.Orders.push_back(static_cast<std::uint8_t>(i));
  m.Instruments = Instruments();
  return m;
}

}  // namespace kvvn::tune
