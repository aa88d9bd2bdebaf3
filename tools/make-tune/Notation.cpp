#include "Notation.h"

#include <cstdlib>
#include <stdexcept>

namespace kvvn::tune {
namespace {

constexpr int kEchoDelayRows = 3;
constexpr int kPadLowest = 45;   // A-3 as a semitone number (C-0 = 0)
constexpr int kPadHighest = 60;  // C-5
constexpr int kArpLowest = 43;   // G-3: arp roots sit in G-3..F#4
constexpr int kBassLowest = 24;  // C-2: bass roots sit in C-2..B-2

[[noreturn]] void Fail(std::string_view what, std::string_view token) {
  throw std::invalid_argument(std::string(what) + ": \"" + std::string(token) + "\"");
}

std::vector<std::string_view> SplitTokens(std::string_view text) {
  std::vector<std::string_view> tokens;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\n' || text[i] == '|')) ++i;
    std::size_t j = i;
    while (j < text.size() && text[j] != ' ' && text[j] != '\n' && text[j] != '|') ++j;
    if (j > i) tokens.push_back(text.substr(i, j - i));
    i = j;
  }
  return tokens;
}

int HexDigit(char c, std::string_view token) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  Fail("bad hex digit", token);
}

int PitchClass(char letter, std::string_view token) {
  static constexpr int kClasses[7] = {9, 11, 0, 2, 4, 5, 7};  // A..G
  if (letter < 'A' || letter > 'G') Fail("bad note letter", token);
  return kClasses[letter - 'A'];
}

Step ParseToken(std::string_view token) {
  Step s;
  if (token == "." || token == "...") return s;
  if (token == "==" || token == "===") {
    s.note = kNoteOff;
    return s;
  }
  if (token == "~" || token == "^") {
    s.effect = token == "~" ? 0x4 : 0x3;
    s.hasEffect = true;
    return s;
  }
  std::size_t i = 0;
  if (token[0] >= 'A' && token[0] <= 'G') {
    s.note = ParseNote(token.substr(0, 3));
    i = 3;
  } else if (token[0] == '.') {
    i = 1;
  }
  while (i < token.size()) {
    if (token[i] == 'v' && i + 3 <= token.size()) {
      s.volume = HexDigit(token[i + 1], token) * 16 + HexDigit(token[i + 2], token);
      if (s.volume > 64) Fail("volume above 40", token);
      i += 3;
    } else if (token[i] == ':' && i + 4 <= token.size()) {
      s.effect = HexDigit(token[i + 1], token);
      s.param = HexDigit(token[i + 2], token) * 16 + HexDigit(token[i + 3], token);
      s.hasEffect = true;
      i += 4;
    } else {
      Fail("bad token", token);
    }
  }
  return s;
}

XmCell CellFrom(const Step& s, std::uint8_t instrument) {
  XmCell c;
  c.note = static_cast<std::uint8_t>(s.note);
  if (s.note > 0 && s.note != kNoteOff) c.instrument = instrument;
  if (s.volume >= 0) c.volume = static_cast<std::uint8_t>(0x10 + s.volume);
  if (s.hasEffect) {
    c.effect = static_cast<std::uint8_t>(s.effect);
    c.param = static_cast<std::uint8_t>(s.param);
  }
  return c;
}

XmCell NoteCell(int semitone, std::uint8_t instrument, int volume) {
  XmCell c;
  c.note = static_cast<std::uint8_t>(semitone + 1);
  c.instrument = instrument;
  if (volume >= 0) c.volume = static_cast<std::uint8_t>(0x10 + volume);
  return c;
}

XmCell OffCell() {
  XmCell c;
  c.note = kNoteOff;
  return c;
}

// Lowest semitone >= `lowest` with pitch class `pc`.
int PlaceAbove(int pc, int lowest) { return lowest + ((pc - lowest) % 12 + 12) % 12; }

const Chord& ChordAt(const std::vector<Chord>& chords, int row) {
  for (const Chord& c : chords) {
    if (row < c.firstRow + c.rows) return c;
  }
  return chords.back();
}

// The next chord after the one sounding at `row`: later in the section, or the
// first of the following section.
const Chord& NextChord(const std::vector<Chord>& chords, int row, const std::vector<Chord>& following) {
  for (const Chord& c : chords) {
    if (c.firstRow > row) return c;
  }
  return following.front();
}

// D natural minor, with C# (the raised seventh) sharing C's step.
int DiatonicThirdBelow(int semitone) {
  static constexpr int kScale[7] = {2, 4, 5, 7, 9, 10, 0};
  int pc = semitone % 12;
  if (pc == 1) pc = 0;
  for (int i = 0; i < 7; ++i) {
    if (kScale[i] == pc) {
      const int target = kScale[(i + 5) % 7];
      int n = semitone - 1;
      while (((n % 12) + 12) % 12 != target) --n;
      return n;
    }
  }
  return semitone - 3;  // outside the key: a minor third
}

// The two pad voices share one instrument, so each note sets its own side of
// the stereo field (effect 8xx) on the row it starts.
constexpr std::uint8_t kPadLowPan = 0x58;
constexpr std::uint8_t kPadHighPan = 0xA8;

XmCell PadCell(int semitone, int volume, std::uint8_t pan) {
  XmCell c = NoteCell(semitone, kInsPad, volume);
  c.effect = 0x8;
  c.param = pan;
  return c;
}

struct PadVoices {
  int low = 50;   // D-4
  int high = 57;
};

// Picks two chord tones in the pad range, closest in total to the voices now
// sounding and at least a minor third apart.
PadVoices VoiceLead(const Chord& chord, PadVoices now) {
  PadVoices best = now;
  int bestCost = 1 << 30;
  for (int a = kPadLowest; a <= kPadHighest; ++a) {
    for (int b = a + 3; b <= kPadHighest; ++b) {
      bool aIn = false;
      bool bIn = false;
      for (int iv : chord.intervals) {
        aIn = aIn || (a - chord.root - iv) % 12 == 0;
        bIn = bIn || (b - chord.root - iv) % 12 == 0;
      }
      if (!aIn || !bIn || (a - b) % 12 == 0) continue;
      const int cost = std::abs(a - now.low) + std::abs(b - now.high);
      if (cost < bestCost) {
        bestCost = cost;
        best = {a, b};
      }
    }
  }
  return best;
}

int ArpParam(const Chord& chord) {
  return (chord.intervals.at(1) << 4) | chord.intervals.at(2);
}

void ArrangeArp(XmPattern& p, const Section& s, const std::vector<Chord>& chords) {
  const std::string fig = ParseFigure(s.arp);
  if (s.arpVolume == 0 || fig.empty()) {
    p.At(0, kArp) = OffCell();
    return;
  }
  for (int row = 0; row < kRowsPerSection; ++row) {
    const Chord& chord = ChordAt(chords, row);
    char f = fig[static_cast<std::size_t>(row) % fig.size()];
    if (row == chord.firstRow && f != '=') f = 'x';  // every chord change sounds
    XmCell& c = p.At(row, kArp);
    if (f == 'x') {
      c = NoteCell(PlaceAbove(chord.root, kArpLowest), kInsArp, s.arpVolume);
    } else if (f == '=') {
      c = OffCell();
    } else if (f != '~' && f != '.') {
      Fail("bad arp figure character", std::string(1, f));
    }
    if (f == 'x' || f == '~') {
      c.effect = 0x0;
      c.param = static_cast<std::uint8_t>(ArpParam(chord));
    }
  }
}

void ArrangePads(XmPattern& p, const Section& s, const std::vector<Chord>& chords, PadVoices& voices) {
  if (s.padVolume == 0) {
    p.At(0, kPadLow) = OffCell();
    p.At(0, kPadHigh) = OffCell();
    return;
  }
  for (const Chord& chord : chords) {
    const PadVoices next = VoiceLead(chord, voices);
    // Common tones are held, except at the top of a section, where both voices
    // sound afresh so that the pattern plays the same after any predecessor.
    const bool top = chord.firstRow == 0;
    if (top || next.low != voices.low) p.At(chord.firstRow, kPadLow) = PadCell(next.low, s.padVolume, kPadLowPan);
    if (top || next.high != voices.high) p.At(chord.firstRow, kPadHigh) = PadCell(next.high, s.padVolume, kPadHighPan);
    voices = next;
  }
}

void ArrangeBass(XmPattern& p, const Section& s, const std::vector<Chord>& chords,
                 const std::vector<Chord>& following) {
  const std::string fig = ParseFigure(s.bass);
  if (fig.empty()) {
    p.At(0, kBass) = OffCell();
    return;
  }
  for (int row = 0; row < kRowsPerSection; ++row) {
    const Chord& chord = ChordAt(chords, row);
    const int root = PlaceAbove(chord.root, kBassLowest);
    const char f = fig[static_cast<std::size_t>(row) % fig.size()];
    int note = -1;
    switch (f) {
      case 'R': note = root; break;
      case 'O': note = root + 12; break;
      case '5': note = root + chord.intervals.at(2); break;
      case '3': note = root + chord.intervals.at(1); break;
      case 'A': {
        const Chord& next = NextChord(chords, row, following);
        note = next.root == chord.root ? root + 7 : PlaceAbove(next.root, kBassLowest) - 1;
        break;
      }
      case '-': p.At(row, kBass) = OffCell(); break;
      case '.': break;
      default: Fail("bad bass figure character", std::string(1, f));
    }
    if (note >= 0) p.At(row, kBass) = NoteCell(note, kInsBass, s.bassVolume);
  }
}

struct Hit {
  std::uint8_t instrument;
  int semitone;
  int volume;
};

Hit DrumHit(char f) {
  switch (f) {
    case 'k': return {kInsKick, 48, 64};
    case 's': return {kInsSnare, 48, 60};
    case 'g': return {kInsSnare, 48, 18};
    case 'H': return {kInsTom, 55, 56};
    case 'M': return {kInsTom, 51, 56};
    case 'L': return {kInsTom, 46, 58};
    case 'h': return {kInsClosedHat, 48, 44};
    case '-': return {kInsClosedHat, 48, 22};
    case 'o': return {kInsOpenHat, 48, 40};
    case 'c': return {kInsCrash, 48, 56};
    default: break;
  }
  if (f >= '1' && f <= '9') return {kInsSnare, 48, 8 + (f - '0') * 6};
  Fail("bad drum character", std::string(1, f));
}

void ArrangeDrums(XmPattern& p, std::string_view text, Channel channel) {
  const std::string fig = ParseFigure(text);
  if (fig.empty()) return;
  if (fig.size() != kRowsPerSection) Fail("drum line is not 64 rows", text);
  for (int row = 0; row < kRowsPerSection; ++row) {
    const char f = fig[static_cast<std::size_t>(row)];
    if (f == '.') continue;
    const Hit hit = DrumHit(f);
    p.At(row, channel) = NoteCell(hit.semitone, hit.instrument, hit.volume);
  }
}

Step Echoed(const Step& s) {
  Step e = s;
  if (e.note > 0 && e.note != kNoteOff) e.volume = (s.volume >= 0 ? s.volume : 64) / 2;
  else if (e.volume >= 0) e.volume /= 2;
  return e;
}

}  // namespace

int ParseNote(std::string_view text) {
  if (text.size() != 3) Fail("bad note", text);
  int pc = PitchClass(text[0], text);
  if (text[1] == '#') ++pc;
  else if (text[1] != '-') Fail("bad note", text);
  if (text[2] < '0' || text[2] > '7') Fail("bad octave", text);
  return (text[2] - '0') * 12 + pc + 1;
}

std::vector<Step> ParseLine(std::string_view text, int rows) {
  std::vector<Step> steps;
  for (std::string_view token : SplitTokens(text)) steps.push_back(ParseToken(token));
  if (static_cast<int>(steps.size()) != rows) {
    Fail("line has " + std::to_string(steps.size()) + " rows, wants " + std::to_string(rows), text.substr(0, 40));
  }
  return steps;
}

std::vector<Chord> ParseChords(std::string_view text, int rows) {
  std::vector<Chord> chords;
  int row = 0;
  for (std::string_view token : SplitTokens(text)) {
    const std::size_t colon = token.find(':');
    if (colon == std::string_view::npos || colon == 0) Fail("chord wants name:rows", token);
    Chord c;
    c.root = PitchClass(token[0], token);
    std::string_view quality = token.substr(1, colon - 1);
    if (!quality.empty() && quality[0] == '#') {
      c.root = (c.root + 1) % 12;
      quality.remove_prefix(1);
    }
    if (quality.empty()) c.intervals = {0, 4, 7};
    else if (quality == "m") c.intervals = {0, 3, 7};
    else if (quality == "sus4") c.intervals = {0, 5, 7};
    else Fail("unknown chord quality", token);
    c.rows = std::atoi(std::string(token.substr(colon + 1)).c_str());
    if (c.rows <= 0) Fail("bad chord length", token);
    c.firstRow = row;
    row += c.rows;
    chords.push_back(c);
  }
  if (row != rows) Fail("chords do not fill the section", text);
  return chords;
}

std::string ParseFigure(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c != ' ' && c != '|' && c != '\n') out.push_back(c);
  }
  return out;
}

std::vector<XmPattern> ArrangeSections(const std::vector<Section>& sections, int restart) {
  const std::size_t count = sections.size();
  std::vector<std::vector<Step>> leads;
  std::vector<std::vector<Chord>> chords;
  for (const Section& s : sections) {
    leads.push_back(ParseLine(s.lead, kRowsPerSection));
    chords.push_back(ParseChords(s.chords, kRowsPerSection));
  }
  // The echo reaches back into the section before; at the loop seam that is
  // the last section, so its tail must match the one the first pass heard.
  if (restart > 0) {
    const auto& a = leads[static_cast<std::size_t>(restart - 1)];
    const auto& b = leads.back();
    for (int r = kRowsPerSection - kEchoDelayRows; r < kRowsPerSection; ++r) {
      const Step& x = a[static_cast<std::size_t>(r)];
      const Step& y = b[static_cast<std::size_t>(r)];
      if (x.note != y.note || x.volume != y.volume || x.effect != y.effect || x.param != y.param) {
        throw std::invalid_argument("lead tails before the loop seam differ; the echo would jump");
      }
    }
  }

  std::vector<XmPattern> patterns;
  PadVoices voices;
  for (std::size_t i = 0; i < count; ++i) {
    const Section& s = sections[i];
    XmPattern p(kRowsPerSection, kChannelCount);
    const auto& lead = leads[i];
    const auto& following = chords[i + 1 < count ? i + 1 : static_cast<std::size_t>(restart)];
    for (int row = 0; row < kRowsPerSection; ++row) {
      const Step& step = lead[static_cast<std::size_t>(row)];
      p.At(row, kLead) = CellFrom(step, kInsLead);
      if (s.echo == Echo::kDelay) {
        const int from = row - kEchoDelayRows;
        if (from >= 0) p.At(row, kEcho) = CellFrom(Echoed(lead[static_cast<std::size_t>(from)]), kInsEcho);
        else if (i > 0) p.At(row, kEcho) = CellFrom(Echoed(leads[i - 1][static_cast<std::size_t>(from + kRowsPerSection)]), kInsEcho);
      } else if (s.echo == Echo::kHarmony) {
        Step h = step;
        if (h.note > 0 && h.note != kNoteOff) {
          h.note = DiatonicThirdBelow(h.note - 1) + 1;
          h.volume = (step.volume >= 0 ? step.volume : 64) * 5 / 8;
        }
        p.At(row, kEcho) = CellFrom(h, kInsEcho);
      } else if (row == 0) {
        p.At(0, kEcho) = OffCell();
      }
    }
    ArrangeArp(p, s, chords[i]);
    ArrangePads(p, s, chords[i], voices);
    ArrangeBass(p, s, chords[i], following);
    ArrangeDrums(p, s.beat, kBeat);
    ArrangeDrums(p, s.hats, kHats);
    patterns.push_back(std::move(p));
  }
  return patterns;
}

}  // namespace kvvn::tune
