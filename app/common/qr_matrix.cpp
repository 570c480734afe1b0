/*
 * Turns a byte string into a QR Code symbol. encode() picks the smallest version that fits,
 * codewords() packs the text in byte mode and adds interleaved Reed-Solomon error correction, and
 * Builder lays the result out as a square of modules. The builder first draws the fixed patterns
 * into a template whose free cells mark where data may go. Data placement and masking both consult
 * that template, so the format and version areas are reserved before the data goes in and get
 * their real bits once the mask is known.
 */
#include "app/common/qr_matrix.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <span>

namespace orbelle {

namespace {

using Modules = std::vector<std::uint8_t>;
// Marks a module that no fixed pattern has claimed. It must differ from both QrMatrix::dark and
// QrMatrix::light, since placement tests for it.
constexpr std::uint8_t kFree = 0;

// One row of the error correction characteristics: up to two groups of
// (blocks, total codewords per block, data codewords per block).
struct BlockRow {
    int blocks1, total1, data1, blocks2, total2, data2;
};

// Both groups share the error correction count per block: row(22, 2, 38, 2, 39) means two blocks
// of 60 codewords with 38 data and two of 61 with 39. Without a second group blocks2 is 0.
constexpr BlockRow row(int ec, int b1, int d1, int b2 = 0, int d2 = 0) {
    return {b1, d1 + ec, d1, b2, d2 + ec, d2};
}

// The medium level, indexed by version - 1. Blocks of the second group are one data codeword
// longer and come last, which interleave() relies on.
constexpr std::array<BlockRow, 40> kBlocksM = {
    row(10, 1, 16),          row(16, 1, 28),          row(26, 1, 44),          row(18, 2, 32),
    row(24, 2, 43),          row(16, 4, 27),          row(18, 4, 31),          row(22, 2, 38, 2, 39),
    row(22, 3, 36, 2, 37),   row(26, 4, 43, 1, 44),   row(30, 1, 50, 4, 51),   row(22, 6, 36, 2, 37),
    row(22, 8, 37, 1, 38),   row(24, 4, 40, 5, 41),   row(24, 5, 41, 5, 42),   row(28, 7, 45, 3, 46),
    row(28, 10, 46, 1, 47),  row(26, 9, 43, 4, 44),   row(26, 3, 44, 11, 45),  row(26, 3, 41, 13, 42),
    row(26, 17, 42),         row(28, 17, 46),         row(28, 4, 47, 14, 48),  row(28, 6, 45, 14, 46),
    row(28, 8, 47, 13, 48),  row(28, 19, 46, 4, 47),  row(28, 22, 45, 3, 46),  row(28, 3, 45, 23, 46),
    row(28, 21, 45, 7, 46),  row(28, 19, 47, 10, 48), row(28, 2, 46, 29, 47),  row(28, 10, 46, 23, 47),
    row(28, 14, 46, 21, 47), row(28, 14, 46, 23, 47), row(28, 12, 47, 26, 48), row(28, 6, 47, 34, 48),
    row(28, 29, 46, 14, 47), row(28, 13, 46, 32, 47), row(28, 40, 47, 7, 48),  row(28, 18, 47, 31, 48),
};

// The high level, in the same order: version 1 keeps 9 of its 26 codewords for data, against 16 in
// the medium table.
constexpr std::array<BlockRow, 40> kBlocksH = {
    row(17, 1, 9),           row(28, 1, 16),          row(22, 2, 13),          row(16, 4, 9),
    row(22, 2, 11, 2, 12),   row(28, 4, 15),          row(26, 4, 13, 1, 14),   row(26, 4, 14, 2, 15),
    row(24, 4, 12, 4, 13),   row(28, 6, 15, 2, 16),   row(24, 3, 12, 8, 13),   row(28, 7, 14, 4, 15),
    row(22, 12, 11, 4, 12),  row(24, 11, 12, 5, 13),  row(24, 11, 12, 7, 13),  row(30, 3, 15, 13, 16),
    row(28, 2, 14, 17, 15),  row(28, 2, 14, 19, 15),  row(26, 9, 13, 16, 14),  row(28, 15, 15, 10, 16),
    row(30, 19, 16, 6, 17),  row(24, 34, 13),         row(30, 16, 15, 14, 16), row(30, 30, 16, 2, 17),
    row(30, 22, 15, 13, 16), row(30, 33, 16, 4, 17),  row(30, 12, 15, 28, 16), row(30, 11, 15, 31, 16),
    row(30, 19, 15, 26, 16), row(30, 23, 15, 25, 16), row(30, 23, 15, 28, 16), row(30, 19, 15, 35, 16),
    row(30, 11, 15, 46, 16), row(30, 59, 16, 1, 17),  row(30, 22, 15, 41, 16), row(30, 2, 15, 64, 16),
    row(30, 24, 15, 46, 16), row(30, 42, 15, 32, 16), row(30, 10, 15, 67, 16), row(30, 20, 15, 61, 16),
};

// Alignment-pattern centre coordinates per version (version 1 has none).
const std::array<std::vector<int>, 40> kAlignment = {{
    {},
    {6, 18},
    {6, 22},
    {6, 26},
    {6, 30},
    {6, 34},
    {6, 22, 38},
    {6, 24, 42},
    {6, 26, 46},
    {6, 28, 50},
    {6, 30, 54},
    {6, 32, 58},
    {6, 34, 62},
    {6, 26, 46, 66},
    {6, 26, 48, 70},
    {6, 26, 50, 74},
    {6, 30, 54, 78},
    {6, 30, 56, 82},
    {6, 30, 58, 86},
    {6, 34, 62, 90},
    {6, 28, 50, 72, 94},
    {6, 26, 50, 74, 98},
    {6, 30, 54, 78, 102},
    {6, 28, 54, 80, 106},
    {6, 32, 58, 84, 110},
    {6, 30, 58, 86, 114},
    {6, 34, 62, 90, 118},
    {6, 26, 50, 74, 98, 122},
    {6, 30, 54, 78, 102, 126},
    {6, 26, 52, 78, 104, 130},
    {6, 30, 56, 82, 108, 134},
    {6, 34, 60, 86, 112, 138},
    {6, 30, 58, 86, 114, 142},
    {6, 34, 62, 90, 118, 146},
    {6, 30, 54, 78, 102, 126, 150},
    {6, 24, 50, 76, 102, 128, 154},
    {6, 28, 54, 80, 106, 132, 158},
    {6, 32, 58, 84, 110, 136, 162},
    {6, 26, 54, 82, 110, 138, 166},
    {6, 30, 58, 86, 114, 142, 170},
}};

// Power and logarithm tables for the field GF(256), in which x^8 = x^4 + x^3 + x^2 + 1. So exp[8]
// = exp[4] ^ exp[3] ^ exp[2] ^ exp[0] = 16 ^ 8 ^ 4 ^ 1 = 29.
struct Gf {
    std::array<std::uint8_t, 256> exp{};
    std::array<std::uint8_t, 256> log{};
    Gf() {
        for (int i = 0; i < 8; ++i)
            exp[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(1 << i);
        for (std::size_t i = 8; i < 256; ++i)
            exp[i] = static_cast<std::uint8_t>(exp[i - 4] ^ exp[i - 5] ^ exp[i - 6] ^ exp[i - 8]);
        // Stops before 255, because exp[255] is 1 again and would change log[1] from 0 to 255.
        // Zero has no logarithm, so mul() handles it first.
        for (std::size_t i = 0; i < 255; ++i)
            log[exp[i]] = static_cast<std::uint8_t>(i);
    }
    std::uint8_t mul(std::uint8_t a, std::uint8_t b) const {
        if (a == 0 || b == 0) return 0;
        // Adds exponents modulo 255, the length of the cycle: 128 times 2 is exp[7 + 1] = 29.
        return exp[(static_cast<unsigned>(log[a]) + log[b]) % 255];
    }
};

const Gf& gf() {
    static const Gf tables;
    return tables;
}

// For version 8 at the medium level: 2 * 38 + 2 * 39 = 154.
int dataCodewords(const BlockRow& r) {
    return r.blocks1 * r.data1 + r.blocks2 * r.data2;
}

// Must match what codewords() writes: an optional 12-bit ECI header, 4 mode bits, the length
// field, which widens at version 10, and the bytes. The terminator is not counted, as it may be
// left out.
int bitsNeeded(int version, std::size_t bytes, bool eci) {
    return (eci ? 12 : 0) + 4 + (version <= 9 ? 8 : 16) + 8 * static_cast<int>(bytes);
}

// At the medium level 14 ASCII bytes need 4 + 8 + 112 = 124 bits and fit the 128 of version 1; 15
// need 132 and move to version 2. None when even version 40 is too small.
std::optional<int> smallestVersion(std::size_t bytes, bool eci, const std::array<BlockRow, 40>& table) {
    for (int v = 1; v <= 40; ++v)
        if (8 * dataCodewords(table[static_cast<std::size_t>(v - 1)]) >= bitsNeeded(v, bytes, eci)) return v;
    return std::nullopt;
}

// Packs fields highest bit first. The buffer starts zeroed, so put() only sets ones, and it must
// be long enough for everything written; smallestVersion() sees to that here.
class BitWriter {
public:
    explicit BitWriter(int length) : buffer_(static_cast<std::size_t>(length), 0) {}
    void put(std::uint32_t value, int bits) {
        // Bit n goes to byte n / 8 under the mask 0x80 >> n % 8: after a 4-bit field, the next bit
        // lands in byte 0 under 0x08.
        for (int i = bits - 1; i >= 0; --i) {
            if ((value >> i) & 1U)
                buffer_[static_cast<std::size_t>(count_ / 8)] |=
                    static_cast<std::uint8_t>(0x80U >> (count_ % 8));
            ++count_;
        }
    }
    // Rounds up, so 12 becomes 16 and 16 stays. The bits passed over are already zero.
    void alignToByte() { count_ = (count_ + 7) / 8 * 8; }
    int bitCount() const { return count_; }
    int capacity() const { return static_cast<int>(buffer_.size()) * 8; }
    std::vector<std::uint8_t>& bytes() { return buffer_; }

private:
    std::vector<std::uint8_t> buffer_;
    int count_ = 0;
};

std::vector<std::uint8_t> generator(int degree) {
    // Highest coefficient first, leading 1: the product of (x − 2^i) for i < degree.
    std::vector<std::uint8_t> poly{1};
    for (int i = 0; i < degree; ++i) {
        const std::uint8_t root = gf().exp[static_cast<std::size_t>(i)];
        std::vector<std::uint8_t> next(poly.size() + 1, 0);
        // Multiplies poly by (x - root); subtraction is XOR in this field. For degree 2 the list
        // grows from {1} to {1, 1} to {1, 3, 2}.
        for (std::size_t j = 0; j < poly.size(); ++j) {
            next[j] ^= poly[j];
            next[j + 1] ^= gf().mul(poly[j], root);
        }
        poly = std::move(next);
    }
    return poly;
}

// Long division of the data, followed by e zeros, by gen. The e bytes left at the end are the
// block's error correction codewords.
std::vector<std::uint8_t> remainder(std::span<const std::uint8_t> data,
                                    const std::vector<std::uint8_t>& gen) {
    const std::size_t e = gen.size() - 1;
    std::vector<std::uint8_t> work(data.begin(), data.end());
    work.resize(data.size() + e, 0);
    for (std::size_t i = 0; i < data.size(); ++i) {
        // Copied first, because the step j = 0 below, where gen[0] is 1, clears work[i] itself.
        const std::uint8_t lead = work[i];
        if (lead == 0) continue;
        for (std::size_t j = 0; j < gen.size(); ++j)
            work[i + j] ^= gf().mul(gen[j], lead);
    }
    return {work.end() - static_cast<std::ptrdiff_t>(e), work.end()};
}

// Emits the first codeword of each block, then the second of each, and so on, followed by the
// error correction in the same way, so that local damage is spread over several blocks. data must
// hold exactly dataCodewords(r) bytes.
std::vector<std::uint8_t> interleave(const BlockRow& r, const std::vector<std::uint8_t>& data) {
    const int e = r.total1 - r.data1;
    const std::vector<std::uint8_t> gen = generator(e);
    std::vector<std::span<const std::uint8_t>> blocks;
    std::vector<std::vector<std::uint8_t>> ecc;
    std::size_t at = 0;
    const auto cut = [&](int count, int length) {
        for (int b = 0; b < count; ++b) {
            // A view into data, not a copy; it is used only within this call.
            const std::span<const std::uint8_t> block(data.data() + at, static_cast<std::size_t>(length));
            at += static_cast<std::size_t>(length);
            blocks.push_back(block);
            ecc.push_back(remainder(block, gen));
        }
    };
    cut(r.blocks1, r.data1);
    cut(r.blocks2, r.data2);
    std::vector<std::uint8_t> out;
    // The last block is the longest. In version 8 at the medium level, round 38 finds a codeword
    // only in the two 39-byte blocks.
    const std::size_t longest = blocks.back().size();
    for (std::size_t i = 0; i < longest; ++i)
        for (const auto& block : blocks)
            if (i < block.size()) out.push_back(block[i]);
    for (std::size_t i = 0; i < static_cast<std::size_t>(e); ++i)
        for (const auto& block : ecc)
            out.push_back(block[i]);
    return out;
}

std::vector<std::uint8_t> codewords(int version, std::string_view bytes, bool eci, const BlockRow& r) {
    BitWriter writer(dataCodewords(r));
    if (eci) {
        // The ECI mode indicator, which has to come before the byte segment whose character set it
        // names.
        writer.put(0b0111, 4);
        writer.put(26, 8); // UTF-8
    }
    writer.put(0b0100, 4);
    // Counts bytes, not characters: a two-byte UTF-8 letter counts as 2.
    writer.put(static_cast<std::uint32_t>(bytes.size()), version <= 9 ? 8 : 16);
    for (const char c : bytes)
        writer.put(static_cast<std::uint8_t>(c), 8);
    // The terminator. Without ECI the bits used end 4 past a byte boundary, so it fits; with ECI
    // the data can fill the buffer exactly, and then none is written.
    if (writer.capacity() - writer.bitCount() >= 4) writer.put(0, 4);
    writer.alignToByte();
    std::uint8_t pad = 0xEC;
    // Unused codewords take the standard's alternating pad bytes, starting with 0xEC. They go
    // straight into the buffer, which is possible because the position is byte-aligned.
    for (int i = writer.bitCount() / 8; i < writer.capacity() / 8; ++i) {
        writer.bytes()[static_cast<std::size_t>(i)] = pad;
        pad = pad == 0xEC ? 0x11 : 0xEC;
    }
    return interleave(r, writer.bytes());
}

// The standard's eight mask conditions, with i as row and j as column. Divisions are integer ones:
// for mask 4, i = 1 and j = 4 give 0 + 1, which is odd, so the module is not flipped.
bool maskHolds(int mask, int i, int j) {
    switch (mask) {
    case 0:
        return (i + j) % 2 == 0;
    case 1:
        return i % 2 == 0;
    case 2:
        return j % 3 == 0;
    case 3:
        return (i + j) % 3 == 0;
    case 4:
        return (i / 2 + j / 3) % 2 == 0;
    case 5:
        return (i * j) % 2 + (i * j) % 3 == 0;
    case 6:
        return ((i * j) % 2 + (i * j) % 3) % 2 == 0;
    default:
        return ((i + j) % 2 + (i * j) % 3) % 2 == 0;
    }
}

// Flips the data modules (free in the template) where the mask's condition holds.
void applyMask(int size, Modules& m, const Modules& functionTemplate, int mask) {
    for (int i = 0; i < size; ++i)
        for (int j = 0; j < size; ++j) {
            const auto index = static_cast<std::size_t>(i * size + j);
            // The template decides, not m, which has no free cells left once the data is placed.
            if (functionTemplate[index] != kFree || !maskHolds(mask, i, j)) continue;
            m[index] = m[index] == QrMatrix::dark ? QrMatrix::light : QrMatrix::dark;
        }
}

// Zero has length 0, which is what ends the division loops below when nothing remains.
int bitLength(std::uint32_t v) {
    int n = 0;
    while (v) {
        ++n;
        v >>= 1;
    }
    return n;
}

// Appends 10 BCH check bits to the 5 data bits and applies the standard's fixed XOR, which keeps
// data 0 from giving an all-light word. For data 1, 0x400 ^ 0x537 leaves 0x137, and 0x537 ^ 0x5412
// gives 0x5125.
std::uint32_t formatBits(std::uint32_t data) {
    std::uint32_t rem = data << 10;
    while (bitLength(rem) >= 11)
        rem ^= 0x537U << (bitLength(rem) - 11);
    return ((data << 10) | rem) ^ 0x5412U;
}

// Appends 12 check bits, with no final XOR. For version 7, 0x7000 ^ (0x1F25 << 2) leaves 0xC94, so
// the word is 0x7C94.
std::uint32_t versionBits(int version) {
    const auto v = static_cast<std::uint32_t>(version);
    std::uint32_t rem = v << 12;
    while (bitLength(rem) >= 13)
        rem ^= 0x1F25U << (bitLength(rem) - 13);
    return (v << 12) | rem;
}

// Draws one symbol. build() ends by moving modules_ out, so it can run only once per object.
class Builder {
public:
    Builder(int version, bool high)
        : version_(version), high_(high), size_(4 * version + 17), modules_(cells(), kFree) {}

    QrMatrix build(const std::vector<std::uint8_t>& words) {
        // The order matters: alignment patterns skip centres already taken by finders, and timing
        // comes last because it would otherwise occupy the alignment centres in row and column 6.
        placeFinder(0, 0);
        placeFinder(size_ - 7, 0);
        placeFinder(0, size_ - 7);
        placeAlignment();
        placeTiming();
        placeFormat(0, false);
        if (version_ >= 7) placeVersion(false);

        // The data goes into a copy, so modules_ stays the template that tells data cells from
        // fixed ones.
        Modules placed = modules_;
        placeData(placed, words);
        // The masks are compared while the format and version places are still light, so those
        // bits do not affect the choice.
        const int best = QrMatrix::chooseMask(size_, placed, modules_);
        applyMask(size_, placed, modules_, best);
        modules_ = std::move(placed);
        // Possible only now, since the format word names the chosen mask. It is written into the
        // finished symbol.
        placeFormat(best, true);
        if (version_ >= 7) placeVersion(true);
        return QrMatrix(size_, std::move(modules_));
    }

private:
    std::size_t cells() const { return static_cast<std::size_t>(size_) * static_cast<std::size_t>(size_); }
    std::uint8_t& at(Modules& m, int row, int col) const { return m[index(row, col)]; }
    std::uint8_t at(const Modules& m, int row, int col) const { return m[index(row, col)]; }
    std::size_t index(int row, int col) const { return static_cast<std::size_t>(row * size_ + col); }
    void set(int row, int col, bool dark) {
        at(modules_, row, col) = dark ? QrMatrix::dark : QrMatrix::light;
    }

    // Covers the 7 by 7 pattern and the light border around it, which reserves the separator.
    // Parts of the border outside the symbol are skipped.
    void placeFinder(int top, int left) {
        for (int r = -1; r <= 7; ++r)
            for (int c = -1; c <= 7; ++c) {
                const int row = top + r, col = left + c;
                if (row < 0 || col < 0 || row >= size_ || col >= size_) continue;
                const bool inside = r >= 0 && r <= 6 && c >= 0 && c <= 6;
                const bool ring = inside && (r == 0 || r == 6 || c == 0 || c == 6);
                const bool centre = r >= 2 && r <= 4 && c >= 2 && c <= 4;
                set(row, col, ring || centre);
            }
    }

    void placeAlignment() {
        const auto& centres = kAlignment[static_cast<std::size_t>(version_ - 1)];
        for (const int row : centres)
            for (const int col : centres) {
                // Version 2 has the coordinates 6 and 18; of their four pairs only (18, 18) is
                // free, as finders hold the others.
                if (at(modules_, row, col) != kFree) continue;
                for (int r = -2; r <= 2; ++r)
                    for (int c = -2; c <= 2; ++c)
                        set(row + r, col + c, std::max(std::abs(r), std::abs(c)) != 1);
            }
    }

    void placeTiming() {
        for (int i = 8; i <= size_ - 9; ++i) {
            // Cells already drawn by an alignment pattern on this line are kept.
            if (at(modules_, i, 6) == kFree) set(i, 6, i % 2 == 0);
            if (at(modules_, 6, i) == kFree) set(6, i, i % 2 == 0);
        }
    }

    // With `real` false the places are written light, to keep data out of them.
    void placeFormat(int mask, bool real) {
        // The two level bits are 10 for high and 00 for medium, followed by three mask bits.
        const std::uint32_t data = (high_ ? 0b10U : 0b00U) << 3 | static_cast<std::uint32_t>(mask);
        const std::uint32_t word = formatBits(data);
        // Each bit is written twice, in column 8 and in row 8, so one damaged copy does not lose
        // the format. The jumps in the positions step over the timing lines at 6. The cell set
        // after the loop is the standard's fixed dark module.
        for (int k = 0; k < 15; ++k) {
            const bool dark = real && ((word >> k) & 1U);
            int row1 = 0, col2 = 0;
            if (k <= 5) {
                row1 = k;
                col2 = size_ - 1 - k;
            } else if (k == 6) {
                row1 = 7;
                col2 = size_ - 7;
            } else if (k == 7) {
                row1 = 8;
                col2 = size_ - 8;
            } else if (k == 8) {
                row1 = size_ - 7;
                col2 = 7;
            } else {
                row1 = size_ - 15 + k;
                col2 = 14 - k;
            }
            set(row1, 8, dark);
            set(8, col2, dark);
        }
        set(size_ - 8, 8, real);
    }

    // Writes 18 bits twice, beside the top-right and bottom-left finders, the second copy
    // transposed: bit 4 goes to row 1, column size_ - 10, and to the mirrored cell.
    void placeVersion(bool real) {
        const std::uint32_t word = versionBits(version_);
        for (int k = 0; k < 18; ++k) {
            const bool dark = real && ((word >> k) & 1U);
            set(k / 3, size_ - 11 + k % 3, dark);
            set(size_ - 11 + k % 3, k / 3, dark);
        }
    }

    // Fills free cells in two-column strips from right to left, going up and down in turn, the
    // right cell before the left.
    void placeData(Modules& m, const std::vector<std::uint8_t>& words) const {
        const std::size_t totalBits = words.size() * 8;
        std::size_t bit = 0;
        bool upward = true;
        for (int right = size_ - 1; right > 0; right -= 2) {
            // Column 6 holds no data, so the strips shift by one there: 8-7, then 5-4, 3-2 and
            // 1-0.
            if (right == 6) right = 5;
            for (int step = 0; step < size_; ++step) {
                const int row = upward ? size_ - 1 - step : step;
                for (int col = right; col >= right - 1; --col) {
                    if (at(modules_, row, col) != kFree) continue;
                    bool dark = false;
                    // Cells left over after the last codeword stay light, but still count as data
                    // for the mask. Version 2 has 7 of them.
                    if (bit < totalBits) dark = (words[bit / 8] >> (7 - bit % 8)) & 1U;
                    ++bit;
                    at(m, row, col) = dark ? QrMatrix::dark : QrMatrix::light;
                }
            }
            upward = !upward;
        }
    }

    int version_;
    bool high_;
    // Must stay declared before modules_, whose initialiser calls cells() and so reads this value.
    int size_;
    Modules modules_; // the function-pattern template while building
};

} // namespace

// Rates how hard a symbol is to scan; lower is better. It adds up same-coloured surroundings,
// uniform squares, finder-like runs and an uneven share of dark modules.
double QrMatrix::penalty(int size, const std::vector<std::uint8_t>& m) {
    const auto dark = [&](int row, int col) {
        return m[static_cast<std::size_t>(row * size + col)] == QrMatrix::dark;
    };
    double score = 0;
    long darkCount = 0;
    static constexpr std::array<bool, 7> kFinder = {true, false, true, true, true, false, true};
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const bool d = dark(y, x);
            darkCount += d ? 1 : 0;
            int same = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    if (dx == 0 && dy == 0) continue;
                    const int ny = y + dy, nx = x + dx;
                    if (ny < 0 || nx < 0 || ny >= size || nx >= size) continue;
                    if (dark(ny, nx) == d) ++same;
                }
            // Out of eight neighbours, six of the same colour add 4 and all eight add 6.
            if (same > 5) score += same - 2;
            // Counted from the upper-left cell, so squares may overlap: a uniform 3 by 3 area adds
            // 4 * 3 = 12.
            if (x + 1 < size && y + 1 < size && dark(y, x + 1) == d && dark(y + 1, x) == d &&
                dark(y + 1, x + 1) == d)
                score += 3;
            // The finder sequence starts with a dark module, so a light one cannot begin it, and
            // the comparisons below can start at k = 1.
            if (!d) continue;
            if (x + 6 < size) {
                bool match = true;
                for (int k = 1; k < 7 && match; ++k)
                    match = dark(y, x + k) == kFinder[static_cast<std::size_t>(k)];
                if (match) score += 40;
            }
            if (y + 6 < size) {
                bool match = true;
                for (int k = 1; k < 7 && match; ++k)
                    match = dark(y + k, x) == kFinder[static_cast<std::size_t>(k)];
                if (match) score += 40;
            }
        }
    const double p = 100.0 * static_cast<double>(darkCount) / size / size;
    // Ten points for every 5 percent away from half, in proportion: 60 percent dark adds 20, and
    // 47 percent adds 6.
    score += std::abs(p - 50.0) / 5.0 * 10.0;
    return score;
}

int QrMatrix::chooseMask(int size, const std::vector<std::uint8_t>& placed,
                         const std::vector<std::uint8_t>& functionTemplate) {
    int best = 0;
    double bestScore = 0;
    for (int mask = 0; mask < 8; ++mask) {
        // A fresh copy for each mask, since flips from one trial would otherwise carry over into
        // the next.
        Modules masked = placed;
        applyMask(size, masked, functionTemplate, mask);
        const double score = penalty(size, masked);
        // Strictly lower only: equal scores keep the lower mask.
        if (mask == 0 || score < bestScore) {
            best = mask;
            bestScore = score;
        }
    }
    return best;
}

namespace {

// Readers take byte-mode data as ISO-8859-1 unless told otherwise, so any byte above ASCII needs
// the UTF-8 designator.
bool needsEci(std::string_view text) {
    // char may be signed; without the cast, a byte such as 0xC3 would compare as negative and be
    // missed.
    for (const char c : text)
        if (static_cast<std::uint8_t>(c) >= 0x80) return true;
    return false;
}

} // namespace

// Uses the same inputs and search as encode(), so both agree on the version and on when a text is
// too long.
std::optional<int> QrMatrix::versionFor(std::string_view text, bool highCorrection) {
    return smallestVersion(text.size(), needsEci(text), highCorrection ? kBlocksH : kBlocksM);
}

std::optional<QrMatrix> QrMatrix::encode(std::string_view text, bool highCorrection) {
    const auto& table = highCorrection ? kBlocksH : kBlocksM;
    const bool eci = needsEci(text);
    const std::optional<int> version = smallestVersion(text.size(), eci, table);
    // The text does not fit version 40 at this level. An empty text does encode, as version 1.
    if (!version) return std::nullopt;
    const BlockRow& r = table[static_cast<std::size_t>(*version - 1)];
    return Builder(*version, highCorrection).build(codewords(*version, text, eci, r));
}

} // namespace orbelle
