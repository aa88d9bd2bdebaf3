// The tune, "Velmorath" in D minor. Sections, in playing order:
//
//   0 intro 1   pad and arpeggio alone, hats creep in
//   1 intro 2   bass and a half-time kick join; the lead's pickup (D E) leads
//   2 A1        the hook (F . . E . . D . E) over Dm Bb F C, echoed three rows later
//   3 A2        the hook again, answered upward over Dm Bb Gm A
//   4 A3        the hook ornamented, climbing to C-6
//   5 A4        the answer reaching D-6, tom fill into B
//   6 B1        long legato lines an octave up over Bb C Am Dm, with a portamento
//   7 B2        rising run, the sus4 on A resolving to C#
//   8 break 1   drums out, the hook's tail alone and quiet, pads swell
//   9 break 2   kick returns, snare roll builds to the pickup
//  10 A'1       the hook with a diatonic harmony a third below
//  11 A'2       the answer in harmony
//  12 B3        B again at full drums
//  13 turn      a descending cadence onto A, the same pickup as intro 2
//  -> loops to order 2 (A1): same tempo, same pickup, drums fill into the crash.
#include "Score.h"

#include <string_view>
#include <vector>

#include "Notation.h"
#include "Synth.h"

namespace kvvn::tune {
namespace {

constexpr int kSpeed = 6;
constexpr int kBpm = 125;
constexpr int kRestartOrder = 2;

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
  list.push_back({"growl bass", PitchedSample(GrowlBassCycle(), 0.99, 44, 128),
                  Envelope({{0, 64}, {8, 52}, {40, 42}}, 2), 0x1000});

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
  return list;
}

// ---------------------------------------------------------------- the score

// Lead bars, one token a row (see Notation.h).
#define REST ". . . . . . . . . . . . . . . . | "
#define PICKUP ". . . . . . . . . . . . D-5 . E-5 ."
#define HOOK "F-5 . . E-5 . . D-5 . E-5 . . . A-4 . C-5 . | "

constexpr std::string_view kLeadIntro1 = REST REST REST REST;
constexpr std::string_view kLeadIntro2 = REST REST REST PICKUP;

constexpr std::string_view kLeadA1 =
    HOOK
    "D-5 . . . .:463 ~ ~ ~ C-5 . D-5 . F-5 . . . | "
    "A-5 . . G-5 . . F-5 . G-5 . . . C-5 . D-5 . | "
    "E-5 . . . .:463 ~ ~ ~ ~ ~ ~ ~ D-5 . E-5 .";
constexpr std::string_view kLeadA2 =
    HOOK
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

// Drums: kick/snare/toms, then hats and cymbals, four bars each.
#define GROOVE "k..gs..k.gk.s..g "
#define DRIVE "k...s.gkk..gs..g "
#define FILL_SNARE "k..gs..k.gk.s3s7"
#define FILL_TOMS "k..gs..kHH.MM.LL"
#define FILL_ROLL "k..gs..k3.5.7.99"
#define HAT "h.h-h.h-h.h-h.o. "
#define HAT_CRASH "c.h-h.h-h.h-h.o. "
#define HAT_OPEN "h.h-o.h-h.h-h.o. "
#define HAT_OPEN_CRASH "c.h-o.h-h.h-h.o. "
// The chorus: open hats on every offbeat eighth.
#define HAT_OFFBEAT "h-o-h-o-h-o-h-o- "
#define HAT_OFFBEAT_CRASH "c-o-h-o-h-o-h-o- "

constexpr std::string_view kBeatIntro2 = "k.......k....... k.......k....... k.......k....... k.......k.g.s5s8";
constexpr std::string_view kBeatA = GROOVE GROOVE GROOVE FILL_SNARE;
constexpr std::string_view kBeatAToms = GROOVE GROOVE GROOVE FILL_TOMS;
constexpr std::string_view kBeatB = DRIVE DRIVE DRIVE FILL_SNARE;
constexpr std::string_view kBeatBuild = "................ ................ k...k...k...k... k.2.3.4.55667789";
constexpr std::string_view kBeatTurn = GROOVE GROOVE GROOVE FILL_ROLL;

constexpr std::string_view kHatsIntro1 = "................ ................ -.-.-.-.-.-.-.-. -.-.-.-.-.-.-.-.";
constexpr std::string_view kHatsIntro2 = "h.-.h.-.h.-.h.-. h.-.h.-.h.-.h.-. h.-.h.-.h.-.h.-. h.-.h.-.h.-.o...";
constexpr std::string_view kHatsA = HAT_CRASH HAT HAT HAT;
constexpr std::string_view kHatsAOpen = HAT_OPEN_CRASH HAT_OPEN HAT_OPEN HAT_OPEN;
constexpr std::string_view kHatsB = HAT_OFFBEAT_CRASH HAT_OFFBEAT HAT_OFFBEAT HAT_OFFBEAT;
constexpr std::string_view kHatsBreak1 = "-............... ................ -...-...-...-... -...-...-...-.-.";
constexpr std::string_view kHatsBreak2 = "-...-...-...-... -...-...-...-... h.h.h.h.h.h.h.h. h-h-h-h-h-h-h-h-";
constexpr std::string_view kHatsTurn = HAT_CRASH HAT HAT "h.h-h.h-h.h-o...";

#undef GROOVE
#undef DRIVE
#undef FILL_SNARE
#undef FILL_TOMS
#undef FILL_ROLL
#undef HAT
#undef HAT_CRASH
#undef HAT_OPEN
#undef HAT_OPEN_CRASH
#undef HAT_OFFBEAT
#undef HAT_OFFBEAT_CRASH

std::vector<TSection> Sections() {
  // The last B (B3) is lifted a whole tone, to E minor; the turn leads back
  // from its E minor through C and Bb to the A that opens D minor again.
  //       name        chords         lead          echo            arp          vol  bass        vol pad beat         hats
  return {
      {"intro 1", kChordsI, kLeadIntro1, TEcho::kNone, kArpShimmer, 30, "", 0, 44, "", kHatsIntro1},
      {"intro 2", kChordsI, kLeadIntro2, TEcho::kDelay, kArpShimmer, 28, kBassIntro, 52, 40, kBeatIntro2, kHatsIntro2},
      {"A1", kChordsI, kLeadA1, TEcho::kDelay, kArpGroove, 26, kBassGroove, 54, 24, kBeatA, kHatsA},
      {"A2", kChordsA2, kLeadA2, TEcho::kDelay, kArpGroove, 26, kBassGroove, 54, 24, kBeatAToms, kHatsA},
      {"A3", kChordsI, kLeadA3, TEcho::kCounter, kArpGroove, 28, kBassGroove, 54, 24, kBeatA, kHatsA, kCounterA3},
      {"A4", kChordsA2, kLeadA4, TEcho::kDelay, kArpGroove, 28, kBassGroove, 54, 24, kBeatAToms, kHatsA},
      {"B1", kChordsB1, kLeadB1, TEcho::kOctave, kArpDrive, 46, kBassDrive, 46, 64, kBeatB, kHatsB},
      {"B2", kChordsB2, kLeadB2, TEcho::kOctave, kArpDrive, 46, kBassDrive, 46, 64, kBeatB, kHatsB},
      {"break 1", kChordsBreak1, kLeadBreak1, TEcho::kDelay, kArpBreak, 12, kBassLong, 18, 10, "", kHatsBreak1},
      {"break 2", kChordsBreak2, kLeadBreak2, TEcho::kDelay, kArpBreak, 12, kBassBuild, 22, 10, kBeatBuild, kHatsBreak2},
      {"A'1", kChordsI, kLeadA1, TEcho::kHarmony, kArpGroove, 28, kBassGroove, 56, 32, kBeatA, kHatsAOpen},
      {"A'2", kChordsA2, kLeadA4, TEcho::kHarmony, kArpGroove, 28, kBassGroove, 56, 32, kBeatAToms, kHatsAOpen},
      {"B3", kChordsB1, kLeadB1, TEcho::kOctave, kArpDrive, 46, kBassDrive, 46, 64, kBeatB, kHatsB, {}, 2},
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
