/*
 * Turns sections written as text into XM patterns, one pattern for each section, in the order
 * given. ArrangeSections works in two passes: the first parses and transposes the leads,
 * counter-melodies and chords of all sections, the second fills the channels. The split is needed
 * because the echo reads the lead of the section before and a bass approach note reads the first
 * chord of the section after. The pad voices are carried from section to section, so the order of
 * the second pass matters too. Text that breaks the notation makes Fail throw
 * std::invalid_argument.
 */
#include "Notation.h"

#include <cstdlib>
#include <stdexcept>

namespace kvvn::tune {
namespace {

constexpr int kEchoDelayRows = 3;
// The pad range spans 16 semitones and so holds each pitch class at least once, which lets
// VoiceLead find every tone of a chord somewhere in it.
constexpr int kPadLowest = 45;   // A-3 as a semitone number (C-0 = 0)
constexpr int kPadHighest = 60;  // C-5
constexpr int kArpLowest = 43;   // G-3: arp roots sit in G-3..F#4
constexpr int kBassLowest = 24;  // C-2: bass roots sit in C-2..B-2

[[noreturn]] void Fail(std::string_view What, std::string_view Token) {
  throw std::invalid_argument(std::string(What) + ": \"" + std::string(Token) + "\"");
}

// Runs of separators count as one, so no token is empty and ParseToken may read Token[0]
// unchecked. The views point into Text, which has to outlive them.
std::vector<std::string_view> SplitTokens(std::string_view Text) {
  std::vector<std::string_view> tokens;
  std::size_t i = 0;
  while (i < Text.size()) {
    while (i < Text.size() && (Text[i] == ' ' || Text[i] == '\n' || Text[i] == '|')) ++i;
    std::size_t j = i;
    while (j < Text.size() && Text[j] != ' ' && Text[j] != '\n' && Text[j] != '|') ++j;
    if (j > i) tokens.push_back(Text.substr(i, j - i));
    i = j;
  }
  return tokens;
}

int HexDigit(char C, std::string_view Token) {
  if (C >= '0' && C <= '9') return C - '0';
  if (C >= 'A' && C <= 'F') return C - 'A' + 10;
  Fail("bad hex digit", Token);
}

int PitchClass(char Letter, std::string_view Token) {
  // Semitones above C, indexed from A: 'F' is entry 5 and gives 5, 'A' is entry 0 and gives 9.
  static constexpr int kClasses[7] = {9, 11, 0, 2, 4, 5, 7};  // A..G
  if (Letter < 'A' || Letter > 'G') Fail("bad note letter", Token);
  return kClasses[Letter - 'A'];
}

TStep ParseToken(std::string_view Token) {
  TStep s;
  if (Token == "." || Token == "...") return s;
  if (Token == "==" || Token == "===") {
    s.Note = kNoteOff;
    return s;
  }
  if (Token == "~" || Token == "^") {
    // The parameter stays 0, which in XM lets the effect go on with its last values. HasEffect is
    // what makes CellFrom write it.
    s.Effect = Token == "~" ? 0x4 : 0x3;
    s.HasEffect = true;
    return s;
  }
  std::size_t i = 0;
  if (Token[0] >= 'A' && Token[0] <= 'G') {
    s.Note = ParseNote(Token.substr(0, 3));
    i = 3;
  } else if (Token[0] == '.') {
    i = 1;
  }
  // Suffixes may come in either order, and a repeated one replaces the earlier. "D-5v20" gives
  // note 63 and volume 2 * 16 + 0 = 32; "E-6:306" gives effect 3 with parameter 6. A suffix cut
  // short falls through to the failure.
  while (i < Token.size()) {
    if (Token[i] == 'v' && i + 3 <= Token.size()) {
      s.Volume = HexDigit(Token[i + 1], Token) * 16 + HexDigit(Token[i + 2], Token);
      if (s.Volume > 64) Fail("volume above 40", Token);
      i += 3;
    } else if (Token[i] == ':' && i + 4 <= Token.size()) {
      s.Effect = HexDigit(Token[i + 1], Token);
      s.Param = HexDigit(Token[i + 2], Token) * 16 + HexDigit(Token[i + 3], Token);
      s.HasEffect = true;
      i += 4;
    } else {
      Fail("bad token", Token);
    }
  }
  return s;
}

TXmCell CellFrom(const TStep& S, std::uint8_t Instrument) {
  TXmCell c;
  c.Note = static_cast<std::uint8_t>(S.Note);
  if (S.Note > 0 && S.Note != kNoteOff) c.Instrument = Instrument;
  // XM sets volumes 0 to 64 with column values 0x10 to 0x50, and 0 means no entry. Volume 0 thus
  // becomes 0x10 and silences the note rather than being ignored.
  if (S.Volume >= 0) c.Volume = static_cast<std::uint8_t>(0x10 + S.Volume);
  if (S.HasEffect) {
    c.Effect = static_cast<std::uint8_t>(S.Effect);
    c.Param = static_cast<std::uint8_t>(S.Param);
  }
  return c;
}

TXmCell NoteCell(int Semitone, std::uint8_t Instrument, int Volume) {
  TXmCell c;
  c.Note = static_cast<std::uint8_t>(Semitone + 1);
  c.Instrument = Instrument;
  if (Volume >= 0) c.Volume = static_cast<std::uint8_t>(0x10 + Volume);
  return c;
}

TXmCell OffCell() {
  TXmCell c;
  c.Note = kNoteOff;
  return c;
}

// Lowest semitone >= `lowest` with pitch class `pc`.
int PlaceAbove(int Pc, int Lowest) { return Lowest + ((Pc - Lowest) % 12 + 12) % 12; }

// Relies on what ParseChords ensures: chords in row order, without gaps, filling the section. With
// "Dm:16 A#:16", row 15 is below 16 and gives Dm, row 16 gives A#.
const TChord& ChordAt(const std::vector<TChord>& Chords, int Row) {
  for (const TChord& c : Chords) {
    if (Row < c.FirstRow + c.Rows) return c;
  }
  return Chords.back();
}

// The next chord after the one sounding at `row`: later in the section, or the
// first of the following section.
const TChord& NextChord(const std::vector<TChord>& Chords, int Row, const std::vector<TChord>& Following) {
  for (const TChord& c : Chords) {
    if (c.FirstRow > Row) return c;
  }
  return Following.front();
}

// D natural minor, with C# (the raised seventh) sharing C's step.
int DiatonicThirdBelow(int Semitone) {
  static constexpr int kScale[7] = {2, 4, 5, 7, 9, 10, 0};
  int pc = Semitone % 12;
  if (pc == 1) pc = 0;
  for (int i = 0; i < 7; ++i) {
    if (kScale[i] == pc) {
      // Five steps up the seven-note scale, wrapped, is two steps down. For F-5 (65) the index is
      // 2, the target entry 0 (D), and the walk down stops at 62, D-5.
      const int target = kScale[(i + 5) % 7];
      int n = Semitone - 1;
      while (((n % 12) + 12) % 12 != target) --n;
      return n;
    }
  }
  return Semitone - 3;  // outside the key: a minor third
}

// The two pad voices share one instrument, so each note sets its own side of
// the stereo field (effect 8xx) on the row it starts.
constexpr std::uint8_t kPadLowPan = 0x58;
constexpr std::uint8_t kPadHighPan = 0xA8;

TXmCell PadCell(int Semitone, int Volume, std::uint8_t Pan) {
  TXmCell c = NoteCell(Semitone, kInsPad, Volume);
  c.Effect = 0x8;
  c.Param = Pan;
  return c;
}

// The semitones last struck or held. The start, D-4 and A-4, already fits a D minor chord, so such
// an opening moves neither voice.
struct TPadVoices {
  int Low = 50;   // D-4
  int High = 57;
};

// Picks two chord tones in the pad range, closest in total to the voices now
// sounding and at least a minor third apart.
TPadVoices VoiceLead(const TChord& Chord, TPadVoices Now) {
  TPadVoices best = Now;
  int bestCost = 1 << 30;
  for (int a = kPadLowest; a <= kPadHighest; ++a) {
    for (int b = a + 3; b <= kPadHighest; ++b) {
      bool aIn = false;
      bool bIn = false;
      for (int iv : Chord.Intervals) {
        aIn = aIn || (a - Chord.Root - iv) % 12 == 0;
        bIn = bIn || (b - Chord.Root - iv) % 12 == 0;
      }
      if (!aIn || !bIn || (a - b) % 12 == 0) continue;
      const int cost = std::abs(a - Now.Low) + std::abs(b - Now.High);
      // The strict test keeps the first pair found among equally close ones. From 50 and 57 to A#
      // major, 50 and 58 win at a cost of 1, so only the high voice moves.
      if (cost < bestCost) {
        bestCost = cost;
        best = {a, b};
      }
    }
  }
  return best;
}

// XM's arpeggio effect takes two semitone offsets, one in each half of the byte: D minor's 3 and 7
// give 0x37.
int ArpParam(const TChord& Chord) {
  return (Chord.Intervals.at(1) << 4) | Chord.Intervals.at(2);
}

void ArrangeArp(TXmPattern& P, const TSection& S, const std::vector<TChord>& Chords) {
  const std::string fig = ParseFigure(S.Arp);
  if (S.ArpVolume == 0 || fig.empty()) {
    // A note from the section before would ring on, so silence needs a key-off.
    P.At(0, kArp) = OffCell();
    return;
  }
  for (int row = 0; row < kRowsPerSection; ++row) {
    const TChord& chord = ChordAt(Chords, row);
    char f = fig[static_cast<std::size_t>(row) % fig.size()];
    // Otherwise a '~' would put the new chord's intervals on the old root. With
    // "x~~=x~=x~~=x~x~=", a chord starting at row 56 meets character 56 % 16 = 8, a '~', and is
    // struck instead. A key-off is kept.
    if (row == chord.FirstRow && f != '=') f = 'x';  // every chord change sounds
    TXmCell& c = P.At(row, kArp);
    if (f == 'x') {
      c = NoteCell(PlaceAbove(chord.Root, kArpLowest), kInsArp, S.ArpVolume);
    } else if (f == '=') {
      c = OffCell();
    } else if (f != '~' && f != '.') {
      Fail("bad arp figure character", std::string(1, f));
    }
    if (f == 'x' || f == '~') {
      c.Effect = 0x0;
      c.Param = static_cast<std::uint8_t>(ArpParam(chord));
    }
  }
}

void ArrangePads(TXmPattern& P, const TSection& S, const std::vector<TChord>& Chords, TPadVoices& Voices) {
  if (S.PadVolume == 0) {
    // Voices is left alone, so the next section with pads moves on from the last tones heard.
    P.At(0, kPadLow) = OffCell();
    P.At(0, kPadHigh) = OffCell();
    return;
  }
  for (const TChord& chord : Chords) {
    const TPadVoices next = VoiceLead(chord, Voices);
    // Common tones are held, except at the top of a section, where both Voices
    // sound afresh so that the pattern plays the same after any predecessor.
    const bool top = chord.FirstRow == 0;
    if (top || next.Low != Voices.Low) P.At(chord.FirstRow, kPadLow) = PadCell(next.Low, S.PadVolume, kPadLowPan);
    if (top || next.High != Voices.High) P.At(chord.FirstRow, kPadHigh) = PadCell(next.High, S.PadVolume, kPadHighPan);
    Voices = next;
  }
}

void ArrangeBass(TXmPattern& P, const TSection& S, const std::vector<TChord>& Chords,
                 const std::vector<TChord>& Following) {
  const std::string fig = ParseFigure(S.Bass);
  if (fig.empty()) {
    P.At(0, kBass) = OffCell();
    return;
  }
  for (int row = 0; row < kRowsPerSection; ++row) {
    const TChord& chord = ChordAt(Chords, row);
    const int root = PlaceAbove(chord.Root, kBassLowest);
    const char f = fig[static_cast<std::size_t>(row) % fig.size()];
    int note = -1;
    switch (f) {
      case 'R': note = root; break;
      case 'O': note = root + 12; break;
      case '5': note = root + chord.Intervals.at(2); break;
      // A sus4 chord has no third, so '3' plays its fourth.
      case '3': note = root + chord.Intervals.at(1); break;
      case 'A': {
        const TChord& next = NextChord(Chords, row, Following);
        // From C to D minor the next root is 26, so 25 (C#2) leads into it. When the root stays
        // the same, the fifth is played instead.
        note = next.Root == chord.Root ? root + 7 : PlaceAbove(next.Root, kBassLowest) - 1;
        break;
      }
      case '-': P.At(row, kBass) = OffCell(); break;
      case '.': break;
      default: Fail("bad bass figure character", std::string(1, f));
    }
    if (note < 0) continue;
    // Under a sweep the bass sounds through ever more open filters, one
    // step every 64 / kBassSweepSteps rows.
    const int step = row * kBassSweepSteps / kRowsPerSection;
    P.At(row, kBass) = NoteCell(note, static_cast<std::uint8_t>(S.Sweep ? kInsBassSweep + step : kInsBass), S.BassVolume);
  }
}

struct THit {
  std::uint8_t Instrument;
  int Semitone;
  int Volume;
};

THit DrumHit(char F) {
  switch (F) {
    case 'k': return {kInsKick, 48, 64};
    case 'b': return {kInsKick, 48, 36};
    case 's': return {kInsSnare, 48, 60};
    case 'g': return {kInsSnare, 48, 18};
    case 'H': return {kInsTom, 55, 56};
    case 'M': return {kInsTom, 51, 56};
    case 'L': return {kInsTom, 46, 58};
    case 'h': return {kInsClosedHat, 48, 62};
    case '-': return {kInsClosedHat, 48, 31};
    case 'o': return {kInsOpenHat, 48, 56};
    case 'c': return {kInsCrash, 48, 56};
    default: break;
  }
  if (F >= '1' && F <= '9') return {kInsSnare, 48, 8 + (F - '0') * 6};
  Fail("bad drum character", std::string(1, F));
}

void ArrangeDrums(TXmPattern& P, std::string_view Text, TChannel Channel) {
  const std::string fig = ParseFigure(Text);
  if (fig.empty()) return;
  if (fig.size() != kRowsPerSection) Fail("drum line is not 64 rows", Text);
  for (int row = 0; row < kRowsPerSection; ++row) {
    const char f = fig[static_cast<std::size_t>(row)];
    if (f == '.') continue;
    const THit hit = DrumHit(f);
    P.At(row, Channel) = NoteCell(hit.Semitone, hit.Instrument, hit.Volume);
  }
}

// The line moved by Semitones; key-offs and empty rows stay as they are.
std::vector<TStep> Transposed(std::vector<TStep> Line, int Semitones) {
  for (TStep& s : Line) {
    if (s.Note <= 0 || s.Note == kNoteOff) continue;
    s.Note += Semitones;
    if (s.Note < 1 || s.Note > 96) Fail("transposed out of range", std::to_string(s.Note));
  }
  return Line;
}

TStep Echoed(const TStep& S) {
  TStep e = S;
  // A note without its own volume counts as 64, so its echo gets an explicit 32; "D-5v20" (32)
  // echoes at 16.
  if (e.Note > 0 && e.Note != kNoteOff) e.Volume = (S.Volume >= 0 ? S.Volume : 64) / 2;
  else if (e.Volume >= 0) e.Volume /= 2;
  return e;
}

}  // namespace

int ParseNote(std::string_view Text) {
  if (Text.size() != 3) Fail("bad note", Text);
  int pc = PitchClass(Text[0], Text);
  if (Text[1] == '#') ++pc;
  else if (Text[1] != '-') Fail("bad note", Text);
  if (Text[2] < '0' || Text[2] > '7') Fail("bad octave", Text);
  // XM numbers start at 1: "A#5" gives 5 * 12 + 10 + 1 = 71, and "B-7" gives 96, the highest note.
  return (Text[2] - '0') * 12 + pc + 1;
}

std::vector<TStep> ParseLine(std::string_view Text, int Rows) {
  std::vector<TStep> steps;
  for (std::string_view token : SplitTokens(Text)) steps.push_back(ParseToken(token));
  if (static_cast<int>(steps.size()) != Rows) {
    Fail("line has " + std::to_string(steps.size()) + " rows, wants " + std::to_string(Rows), Text.substr(0, 40));
  }
  return steps;
}

std::vector<TChord> ParseChords(std::string_view Text, int Rows) {
  std::vector<TChord> chords;
  int row = 0;
  for (std::string_view token : SplitTokens(Text)) {
    const std::size_t colon = token.find(':');
    if (colon == std::string_view::npos || colon == 0) Fail("chord wants name:rows", token);
    TChord c;
    c.Root = PitchClass(token[0], token);
    std::string_view quality = token.substr(1, colon - 1);
    if (!quality.empty() && quality[0] == '#') {
      c.Root = (c.Root + 1) % 12;
      quality.remove_prefix(1);
    }
    if (quality.empty()) c.Intervals = {0, 4, 7};
    else if (quality == "m") c.Intervals = {0, 3, 7};
    else if (quality == "sus4") c.Intervals = {0, 5, 7};
    else Fail("unknown chord quality", token);
    // atoi returns 0 for text that is not a number, which the next test rejects.
    c.Rows = std::atoi(std::string(token.substr(colon + 1)).c_str());
    if (c.Rows <= 0) Fail("bad chord length", token);
    c.FirstRow = row;
    row += c.Rows;
    chords.push_back(c);
  }
  if (row != Rows) Fail("chords do not fill the section", Text);
  return chords;
}

std::string ParseFigure(std::string_view Text) {
  std::string out;
  for (char c : Text) {
    if (c != ' ' && c != '|' && c != '\n') out.push_back(c);
  }
  return out;
}

std::vector<TXmPattern> ArrangeSections(const std::vector<TSection>& Sections, int Restart) {
  const std::size_t count = Sections.size();
  std::vector<std::vector<TStep>> leads;
  std::vector<std::vector<TChord>> chords;
  std::vector<std::vector<TStep>> counters;
  for (const TSection& s : Sections) {
    // Transposing before the echo is made lets a delayed echo keep the key of the section it comes
    // from.
    leads.push_back(Transposed(ParseLine(s.Lead, kRowsPerSection), s.Transpose));
    // Filled in before the echo channel is built, so echo and doublings scale from this volume
    // too.
    if (s.LeadVolume >= 0)
      for (TStep& step : leads.back())
        if (step.Note > 0 && step.Note != kNoteOff && step.Volume < 0) step.Volume = s.LeadVolume;
    counters.push_back(s.Echo == TEcho::kCounter ? Transposed(ParseLine(s.Counter, kRowsPerSection), s.Transpose)
                                                 : std::vector<TStep>{});
    chords.push_back(ParseChords(s.Chords, kRowsPerSection));
    // Wraps either way: A# (10) up 2 gives 0, C; C down 1 gives 11, B.
    for (TChord& c : chords.back()) c.Root = ((c.Root + s.Transpose) % 12 + 12) % 12;
  }
  // The echo reaches back into the section before; at the loop seam that is
  // the last section, so its tail must match the one the first pass heard.
  if (Restart > 0) {
    const auto& a = leads[static_cast<std::size_t>(Restart - 1)];
    const auto& b = leads.back();
    // Rows 61 to 63, the ones whose echo falls in the next section. The section at Restart is
    // built once, with the echo of its predecessor in the list, yet is also heard after the last
    // one.
    for (int r = kRowsPerSection - kEchoDelayRows; r < kRowsPerSection; ++r) {
      const TStep& x = a[static_cast<std::size_t>(r)];
      const TStep& y = b[static_cast<std::size_t>(r)];
      if (x.Note != y.Note || x.Volume != y.Volume || x.Effect != y.Effect || x.Param != y.Param) {
        throw std::invalid_argument("lead tails before the loop seam differ; the echo would jump");
      }
    }
  }

  std::vector<TXmPattern> patterns;
  TPadVoices voices;
  for (std::size_t i = 0; i < count; ++i) {
    const TSection& s = Sections[i];
    TXmPattern p(kRowsPerSection, kChannelCount);
    const auto& lead = leads[i];
    // The last section is followed by the one at Restart, so Restart has to be a valid index.
    const auto& following = chords[i + 1 < count ? i + 1 : static_cast<std::size_t>(Restart)];
    for (int row = 0; row < kRowsPerSection; ++row) {
      const TStep& step = lead[static_cast<std::size_t>(row)];
      p.At(row, kLead) = CellFrom(step, kInsLead);
      if (s.Echo == TEcho::kDelay) {
        // Row 0 reads row -3 + 64 = 61 of the section before. The first section has none, so its
        // rows 0 to 2 stay empty.
        const int from = row - kEchoDelayRows;
        if (from >= 0) p.At(row, kEcho) = CellFrom(Echoed(lead[static_cast<std::size_t>(from)]), kInsEcho);
        else if (i > 0) p.At(row, kEcho) = CellFrom(Echoed(leads[i - 1][static_cast<std::size_t>(from + kRowsPerSection)]), kInsEcho);
      } else if (s.Echo == TEcho::kHarmony) {
        TStep h = step;
        if (h.Note > 0 && h.Note != kNoteOff) {
          // DiatonicThirdBelow counts semitones from 0 and notes count from 1, hence the shift
          // both ways.
          h.Note = DiatonicThirdBelow(h.Note - 1) + 1;
          h.Volume = (step.Volume >= 0 ? step.Volume : 64) * 5 / 8;
        }
        p.At(row, kEcho) = CellFrom(h, kInsEcho);
      } else if (s.Echo == TEcho::kOctave) {
        TStep o = step;
        if (o.Note > 0 && o.Note != kNoteOff) {
          o.Note -= 12;
          o.Volume = (step.Volume >= 0 ? step.Volume : 64) * 3 / 4;
        }
        p.At(row, kEcho) = CellFrom(o, kInsEcho);
      } else if (s.Echo == TEcho::kCounter) {
        p.At(row, kEcho) = CellFrom(counters[i][static_cast<std::size_t>(row)], kInsEcho);
      } else if (row == 0) {
        // With no echo set, one key-off ends whatever the section before left sounding.
        p.At(0, kEcho) = OffCell();
      }
    }
    ArrangeArp(p, s, chords[i]);
    ArrangePads(p, s, chords[i], voices);
    ArrangeBass(p, s, chords[i], following);
    ArrangeDrums(p, s.Beat, kBeat);
    ArrangeDrums(p, s.Hats, kHats);
    patterns.push_back(std::move(p));
  }
  return patterns;
}

}  // namespace kvvn::tune
