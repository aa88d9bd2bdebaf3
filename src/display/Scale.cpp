#include "Scale.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kvvn::display {

TRect FitRect(int SourceWidth, int SourceHeight, int ScreenWidth, int ScreenHeight) {
  if (SourceWidth <= 0 || SourceHeight <= 0 || ScreenWidth <= 0 || ScreenHeight <= 0) return {};
  const int64_t w = std::min<int64_t>(ScreenWidth, int64_t{ScreenHeight} * SourceWidth / SourceHeight);
  const int64_t h = w * SourceHeight / SourceWidth;
  const int wi = static_cast<int>(w), hi = static_cast<int>(h);
  return {(ScreenWidth - wi) / 2, (ScreenHeight - hi) / 2, wi, hi};
}

TBars BarRects(int ScreenWidth, int ScreenHeight, const TRect& Frame) {
  const int below = Frame.Y + Frame.Height;
  const int right = Frame.X + Frame.Width;
  return {{{0, 0, ScreenWidth, Frame.Y},
           {0, below, ScreenWidth, ScreenHeight - below},
           {0, Frame.Y, Frame.X, Frame.Height},
           {right, Frame.Y, ScreenWidth - right, Frame.Height}}};
}

TAxisMap BuildAxisMap(int SourceLength, int DestLength) {
  TAxisMap m;
  if (SourceLength <= 0 || DestLength <= 0) return m;
  const int64_t s = SourceLength, d = DestLength;
  m.First.resize(static_cast<std::size_t>(d));
  m.Second.resize(static_cast<std::size_t>(d));
  m.Weight.resize(static_cast<std::size_t>(d));
  for (int64_t x = 0; x < d; ++x) {
    int64_t first = 0, second = 0, weight = 0;
    if (d >= s) {
      // Screen pixel x covers source [x*s/d, (x+1)*s/d): at most one source
      // edge falls inside it, since s/d <= 1.
      first = x * s / d;
      const int64_t edge = (first + 1) * d;  // in 1/d source pixels
      const int64_t right = (x + 1) * s;
      if (right > edge) {
        second = first + 1;
        weight = ((right - edge) * 512 + s) / (2 * s);  // rounded share of 256
      } else {
        second = first;
      }
    } else {
      // Smaller than the source: linear between the two nearest centres.
      const int64_t u2d = (2 * x + 1) * s - d;  // centre, in 1/(2d) source pixels
      first = std::max<int64_t>(0, u2d / (2 * d));
      const int64_t frac = std::max<int64_t>(0, u2d - first * 2 * d);
      second = std::min<int64_t>(first + 1, s - 1);
      weight = (frac * 256 + d) / (2 * d);
    }
    m.First[static_cast<std::size_t>(x)] = static_cast<int32_t>(first);
    m.Second[static_cast<std::size_t>(x)] = static_cast<int32_t>(second);
    m.Weight[static_cast<std::size_t>(x)] = static_cast<uint16_t>(weight);
  }
  // Which screen pixels read each source pixel; made monotone so that a run
  // of source pixels maps to [Begin[first], End[last]).
  m.Begin.assign(static_cast<std::size_t>(s), static_cast<int32_t>(d));
  m.End.assign(static_cast<std::size_t>(s), 0);
  for (int32_t x = 0; x < DestLength; ++x) {
    for (int32_t src : {m.First[x], m.Weight[x] > 0 ? m.Second[x] : m.First[x]}) {
      m.Begin[src] = std::min(m.Begin[src], x);
      m.End[src] = std::max(m.End[src], x + 1);
    }
  }
  for (int64_t i = s - 2; i >= 0; --i) m.Begin[i] = std::min(m.Begin[i], m.Begin[i + 1]);
  for (int64_t i = 1; i < s; ++i) m.End[i] = std::max(m.End[i], m.End[i - 1]);
  return m;
}

void TSharpScaler::Prepare(int SourceWidth, int SourceHeight, int DestWidth, int DestHeight) {
  SrcW = std::max(0, SourceWidth);
  SrcH = std::max(0, SourceHeight);
  DstW = std::max(0, DestWidth);
  DstH = std::max(0, DestHeight);
  Columns = BuildAxisMap(SrcW, DstW);
  Rows = BuildAxisMap(SrcH, DstH);
  WeightLanes.resize(static_cast<std::size_t>(DstW));
  for (int x = 0; x < DstW; ++x) WeightLanes[x] = uint64_t{Columns.Weight[x]} * 0x0001000100010001u;
  Previous.assign(static_cast<std::size_t>(SrcW) * SrcH, 0);
  Fresh.assign(static_cast<std::size_t>(SrcH), 0);
  Named.assign((static_cast<std::size_t>(SrcW) * SrcH + 63) / 64, 0);
  NamedWhole.assign(static_cast<std::size_t>(SrcH), 0);
  // At most one run for every two pixels of a row.
  Runs.assign(static_cast<std::size_t>(SrcW / 2 + 1) * 2 * SrcH, 0);
  RowRuns.assign(static_cast<std::size_t>(SrcH) + 1, 0);
  WriteAll = true;
}

namespace {

// Gathers changed pixels of one row, left to right, into [begin, end) runs,
// joining runs that are at most JoinGap pixels apart.
struct TRunBuilder {
  int32_t* Out;
  int32_t JoinGap;
  int32_t Count = 0;
  int32_t Begin = -1, End = -1;

  void Add(int32_t X) {
    if (Begin >= 0 && X - End <= JoinGap) {
      End = X + 1;
      return;
    }
    Flush();
    Begin = X;
    End = X + 1;
  }
  void Flush() {
    if (Begin < 0) return;
    Out[Count++] = Begin;
    Out[Count++] = End;
    Begin = -1;
  }
};

}  // namespace

int32_t TSharpScaler::CompareRow(const uint32_t* Source, int Y, int32_t* Out) {
  const std::size_t row = static_cast<std::size_t>(Y) * SrcW;
  const uint32_t* now = Source + row;
  uint32_t* before = &Previous[row];
  TRunBuilder runs{Out, kJoinGapPx};
  int x0 = 0;
#if defined(__SSE2__)
  // Sixteen pixels at a time: a bit for each that differs, read back in order.
  static_assert(kChunkPx == 16);
  for (; x0 + kChunkPx <= SrcW; x0 += kChunkPx) {
    uint32_t changed = 0;
    for (int q = 0; q < 4; ++q) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(now + x0 + 4 * q));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(before + x0 + 4 * q));
      changed |= static_cast<uint32_t>(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(a, b)))) << (4 * q);
    }
    changed ^= 0xFFFFu;
    if (changed == 0) continue;
    std::memcpy(before + x0, now + x0, kChunkPx * sizeof(uint32_t));
    for (; changed != 0; changed &= changed - 1) runs.Add(x0 + __builtin_ctz(changed));
  }
#endif
  for (; x0 < SrcW; x0 += kChunkPx) {
    const int n = std::min(kChunkPx, SrcW - x0);
    uint32_t diff = 0;
    if (n == kChunkPx) {
      for (int i = 0; i < kChunkPx; ++i) diff |= now[x0 + i] ^ before[x0 + i];  // vectorised
    } else {
      for (int i = 0; i < n; ++i) diff |= now[x0 + i] ^ before[x0 + i];
    }
    if (diff == 0) continue;
    for (int x = x0; x < x0 + n; ++x) {
      if (now[x] == before[x]) continue;
      before[x] = now[x];
      runs.Add(x);
    }
  }
  runs.Flush();
  Fresh[Y] = 1;
  return runs.Count;
}

int32_t TSharpScaler::CopyRow(const uint32_t* Source, int Y, int32_t* Out) {
  const std::size_t row = static_cast<std::size_t>(Y) * SrcW;
  std::memcpy(&Previous[row], Source + row, static_cast<std::size_t>(SrcW) * 4);
  Fresh[Y] = 1;
  Out[0] = 0;
  Out[1] = SrcW;
  return 2;
}

void TSharpScaler::MarkChanges(const uint32_t* Source) {
  int32_t* out = Runs.data();
  int32_t count = 0;
  for (int y = 0; y < SrcH; ++y) {
    RowRuns[y] = count;
    count += WriteAll ? CopyRow(Source, y, out + count) : CompareRow(Source, y, out + count);
  }
  RowRuns[SrcH] = count;
}

void TSharpScaler::MarkNamedChanges(const uint32_t* Source, const pixels::TFrameChanges& Changes) {
  // A bit for every named pixel, read back row by row as runs (and cleared
  // for the next call): no sorting, no division. Rows named whole are
  // compared with the copy of the last frame where that copy is current,
  // else written whole; either way their copy is current afterwards. Rows
  // with named pixels are not copied, so their copies go stale.
  const int64_t limit = int64_t{SrcW} * SrcH;
  uint64_t* bits = Named.data();
  for (std::size_t list = 0; list < Changes.Pixels.size(); ++list) {
    const int32_t* pixels = Changes.Pixels[list];
    if (pixels == nullptr) continue;
    for (int32_t i = 0; i < Changes.Counts[list]; ++i) {
      const int32_t k = pixels[i];
      if (k >= 0 && k < limit) bits[k / 64] |= uint64_t{1} << (k % 64);
    }
  }
  std::fill(NamedWhole.begin(), NamedWhole.end(), uint8_t{0});
  for (const pixels::TFrameChanges::TRows& rows : Changes.Rows) {
    for (int32_t y = std::max(rows.Top, 0); y < std::min(rows.Bottom, SrcH); ++y) NamedWhole[y] = 1;
  }
  int32_t* out = Runs.data();
  int32_t count = 0;
  for (int32_t y = 0; y < SrcH; ++y) {
    RowRuns[y] = count;
    const int64_t rowStart = int64_t{y} * SrcW, rowEnd = rowStart + SrcW;
    TRunBuilder runs{out + count, kJoinGapPx};
    for (int64_t word = rowStart / 64; word * 64 < rowEnd; ++word) {
      if (bits[word] == 0) continue;
      // This row's bits only (a word may hold the ends of two rows).
      const int64_t lo = std::max<int64_t>(rowStart - word * 64, 0);
      const int64_t hi = std::min<int64_t>(rowEnd - word * 64, 64);
      const uint64_t mask = (hi == 64 ? ~uint64_t{0} : (uint64_t{1} << hi) - 1) & ~((uint64_t{1} << lo) - 1);
      uint64_t w = bits[word] & mask;
      bits[word] &= ~mask;
      while (w != 0) {
        runs.Add(static_cast<int32_t>(word * 64 + __builtin_ctzll(w) - rowStart));
        w &= w - 1;
      }
    }
    runs.Flush();
    if (NamedWhole[y] != 0) {
      // The row's own changes instead of its named pixels.
      count += Fresh[y] != 0 ? CompareRow(Source, y, out + count) : CopyRow(Source, y, out + count);
    } else if (runs.Count > 0) {
      count += runs.Count;
      Fresh[y] = 0;
    }
  }
  RowRuns[SrcH] = count;
}

#if defined(__SSE2__)
namespace {

// Two pixels, Source[I0] and Source[I1], as eight 16-bit channels.
inline __m128i PixelPair(const uint32_t* Source, int32_t I0, int32_t I1) {
  const __m128i two = _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(Source[I0])),
                                         _mm_cvtsi32_si128(static_cast<int>(Source[I1])));
  return _mm_unpacklo_epi8(two, _mm_setzero_si128());
}

// (A * Keep + B * Weight + 128) >> 8 on each 16-bit channel: BlendPixel's
// sum, which stays below 65,536 because Keep + Weight = 256.
inline __m128i BlendChannels(__m128i A, __m128i B, __m128i Keep, __m128i Weight) {
  const __m128i sum = _mm_add_epi16(_mm_mullo_epi16(A, Keep), _mm_mullo_epi16(B, Weight));
  return _mm_srli_epi16(_mm_add_epi16(sum, _mm_set1_epi16(128)), 8);
}

}  // namespace
#endif

void TSharpScaler::WriteSpan(const uint32_t* Top, const uint32_t* Bottom, uint32_t WeightDown, int X0, int X1,
                             uint32_t* Row) const {
  const int32_t* first = Columns.First.data();
  const int32_t* second = Columns.Second.data();
  const uint16_t* weight = Columns.Weight.data();
  if (WeightDown == 0 && SrcW == DstW) {
    std::memcpy(Row + X0, Top + X0, static_cast<std::size_t>(X1 - X0) * 4);
    return;
  }
#if defined(__SSE2__)
  if (DstW >= 2) {
    // Two screen pixels at a time, the same sums as BlendPixel per channel:
    // across Top (and Bottom), then down. A span of odd length ends with a
    // pair that starts one pixel early (or runs one pixel past it):
    // rewriting a pixel with its own value is harmless.
    const __m128i full = _mm_set1_epi16(256);
    const __m128i down = _mm_set1_epi16(static_cast<int16_t>(WeightDown));
    const __m128i keepDown = _mm_sub_epi16(full, down);
    const __m128i rgb = _mm_set1_epi32(0x00FFFFFF);
    const uint64_t* lanes = WeightLanes.data();
    for (int x = X0; x < X1; x += 2) {
      const int c = std::min(x, DstW - 2);
      const __m128i across = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lanes + c));
      const __m128i keep = _mm_sub_epi16(full, across);
      const int32_t f0 = first[c], f1 = first[c + 1], s0 = second[c], s1 = second[c + 1];
      __m128i out = BlendChannels(PixelPair(Top, f0, f1), PixelPair(Top, s0, s1), keep, across);
      if (WeightDown != 0) {
        const __m128i below = BlendChannels(PixelPair(Bottom, f0, f1), PixelPair(Bottom, s0, s1), keep, across);
        out = BlendChannels(out, below, keepDown, down);
      }
      _mm_storel_epi64(reinterpret_cast<__m128i*>(Row + c), _mm_and_si128(_mm_packus_epi16(out, out), rgb));
    }
    return;
  }
#endif
  if (WeightDown == 0) {
    // Most screen pixels lie inside one frame pixel (weight 0): a copy.
    for (int x = X0; x < X1; ++x) {
      const uint32_t a = Top[first[x]];
      Row[x] = weight[x] == 0 ? a : BlendPixel(a, Top[second[x]], weight[x]);
    }
    return;
  }
  for (int x = X0; x < X1; ++x) {
    uint32_t a = Top[first[x]], b = Bottom[first[x]];
    if (weight[x] != 0) {
      a = BlendPixel(a, Top[second[x]], weight[x]);
      b = BlendPixel(b, Bottom[second[x]], weight[x]);
    }
    Row[x] = BlendPixel(a, b, WeightDown);
  }
}

template <typename TSpan>
void TSharpScaler::ForEachChangedSpan(int32_t Top, int32_t Bottom, TSpan Span) const {
  // The union of the two rows' changed runs, in order.
  const int32_t* a = &Runs[RowRuns[Top]];
  const int32_t* aEnd = &Runs[RowRuns[Top + 1]];
  const int32_t* b = Bottom != Top ? &Runs[RowRuns[Bottom]] : aEnd;
  const int32_t* bEnd = Bottom != Top ? &Runs[RowRuns[Bottom + 1]] : aEnd;
  while (a != aEnd || b != bEnd) {
    const int32_t*& next = (b == bEnd || (a != aEnd && a[0] <= b[0])) ? a : b;
    const int begin = next[0];
    int end = next[1];
    next += 2;
    for (bool grew = true; grew;) {
      grew = false;
      while (a != aEnd && a[0] <= end) {
        end = std::max(end, a[1]);
        a += 2;
        grew = true;
      }
      while (b != bEnd && b[0] <= end) {
        end = std::max(end, b[1]);
        b += 2;
        grew = true;
      }
    }
    Span(Columns.Begin[begin], Columns.End[end - 1]);
  }
}

void TSharpScaler::WriteRow(const uint32_t* Source, int Y, uint32_t* Row) const {
  const int32_t top = Rows.First[Y];
  const uint32_t wy = Rows.Weight[Y];
  const int32_t bottom = wy > 0 ? Rows.Second[Y] : top;
  const uint32_t* src0 = Source + static_cast<std::size_t>(top) * SrcW;
  const uint32_t* src1 = Source + static_cast<std::size_t>(bottom) * SrcW;
  ForEachChangedSpan(top, bottom, [&](int X0, int X1) { WriteSpan(src0, src1, wy, X0, X1, Row); });
}

void TSharpScaler::CopyRuns(int32_t Top, int32_t Bottom, const uint32_t* From, uint32_t* Row) const {
  ForEachChangedSpan(Top, Bottom, [&](int X0, int X1) {
    std::memcpy(Row + X0, From + X0, static_cast<std::size_t>(X1 - X0) * 4);
  });
}

long TSharpScaler::ChangedRunPixels() const {
  long total = 0;
  if (RowRuns.empty()) return 0;
  for (int32_t i = 0; i < RowRuns[SrcH]; i += 2) total += Runs[i + 1] - Runs[i];
  return total;
}

void TSharpScaler::Scale(const uint32_t* Source, uint32_t* Dest, int DestPitch,
                         const pixels::TFrameChanges* Changes) {
  WrittenBegin = WrittenEnd = 0;
  if (Source == nullptr || Dest == nullptr || SrcW == 0 || SrcH == 0 || DstW == 0 || DstH == 0) return;
  if (SrcW == DstW && SrcH == DstH) {
    // 1:1: a straight copy costs less than finding what changed.
    for (int y = 0; y < SrcH; ++y) {
      std::memcpy(Dest + static_cast<std::ptrdiff_t>(y) * DestPitch, Source + static_cast<std::size_t>(y) * SrcW,
                  static_cast<std::size_t>(SrcW) * 4);
    }
    WriteAll = true;  // the copy of the last frame is not kept
    WrittenBegin = 0;
    WrittenEnd = DstH;
    return;
  }
  if (Changes != nullptr && !Changes->All && !WriteAll) {
    MarkNamedChanges(Source, *Changes);
  } else {
    // A compare needs the whole copy current.
    if (std::find(Fresh.begin(), Fresh.end(), uint8_t{0}) != Fresh.end()) WriteAll = true;
    MarkChanges(Source);
  }
  WriteAll = false;
  int begin = DstH, end = 0;
  for (int y = 0; y < DstH; ++y) {
    const int32_t top = Rows.First[y];
    const int32_t bottom = Rows.Weight[y] > 0 ? Rows.Second[y] : top;
    if (RowRuns[top] == RowRuns[top + 1] && RowRuns[bottom] == RowRuns[bottom + 1]) continue;
    uint32_t* row = Dest + static_cast<std::ptrdiff_t>(y) * DestPitch;
    // A row that maps like the one above it (written just now) is a copy.
    if (y > begin && Rows.First[y - 1] == top && Rows.Weight[y - 1] == Rows.Weight[y] &&
        Rows.Second[y - 1] == Rows.Second[y]) {
      CopyRuns(top, bottom, row - DestPitch, row);
    } else {
      WriteRow(Source, y, row);
    }
    begin = std::min(begin, y);
    end = y + 1;
  }
  if (begin < end) {
    WrittenBegin = begin;
    WrittenEnd = end;
  }
}

}  // namespace kvvn::display
