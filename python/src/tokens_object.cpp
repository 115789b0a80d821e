#include "tokens_object.h"

#include "errors.h"
#include "settings.h"
#include "token_object.h"

#include <pybind11/pybind11.h>

#include <karvelo/tokenizer.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace py = pybind11;

namespace karvelo::python {

namespace {

// A token's numbers as a Tokens keeps them, besides its kind byte: where the
// scanner said it starts and ends, with the end's offset and line as
// distances from the start, which are small.
enum Field : std::size_t { kOffset, kLength, kLine, kColumn, kEndLines, kEndColumn, kFieldCount };

// A kind byte is the TokenKind, with this bit set for a token cut short.
constexpr std::uint8_t kIncomplete = 0x80;
constexpr std::uint8_t kKindBits = 0x7f;

// Tokens of a block; every block but the last has this many, so that token
// i is in block i / kBlockTokens. A block's stretch of text is then some tens
// of KB: its offsets take two bytes a token, its lines and columns one or two.
constexpr std::size_t kBlockTokens = 4096;

// tokens() lets the GIL go for texts this long: as for a count, taking it
// back beside a busy thread may wait a switch interval, small beside the
// scan of 8 MiB.
constexpr Py_ssize_t kScanWithoutGilBytes = 8 << 20;

struct RawFree {
    void operator()(unsigned char* memory) const { PyMem_RawFree(memory); }
};

// Memory of PyMem_RawMalloc: tracemalloc counts it, and it needs no GIL.
std::unique_ptr<unsigned char[], RawFree> rawBytes(std::size_t size) {
    auto* memory = static_cast<unsigned char*>(PyMem_RawMalloc(size));
    if (memory == nullptr) throw std::bad_alloc();
    return std::unique_ptr<unsigned char[], RawFree>(memory);
}

template <class T>
std::uint64_t load(const unsigned char* at) {
    T value;
    std::memcpy(&value, at, sizeof(T));
    return value;
}

template <class T>
void storeColumn(unsigned char* column, const std::int64_t* values, std::size_t count, std::uint64_t base) {
    for (std::size_t i = 0; i < count; ++i) {
        const auto value = static_cast<T>(static_cast<std::uint64_t>(values[i]) - base);
        std::memcpy(column + i * sizeof(T), &value, sizeof(T));
    }
}

// The fewest bytes that hold every value of [0, range]: none when the
// values are all the same.
std::uint8_t widthFor(std::uint64_t range) {
    if (range == 0) return 0;
    if (range <= UINT8_MAX) return 1;
    if (range <= UINT16_MAX) return 2;
    if (range <= UINT32_MAX) return 4;
    return 8;
}

bool isWidth(std::uint8_t width) { return width == 0 || width == 1 || width == 2 || width == 4 || width == 8; }

// Up to kBlockTokens tokens: their kind bytes, then a column for each field,
// in which each value less the block's smallest of that field takes the
// bytes its block's largest needs.
struct Block {
    std::uint32_t count = 0;
    std::array<std::uint8_t, kFieldCount> width{};
    std::array<std::uint64_t, kFieldCount> base{};
    std::array<std::uint32_t, kFieldCount> column{}; // where each field's column starts in `data`
    std::size_t bytes = 0;
    std::unique_ptr<unsigned char[], RawFree> data;

    // Lays the columns out after the kinds, from `count` and `width`.
    void layOut() {
        bytes = count;
        for (std::size_t field = 0; field < kFieldCount; ++field) {
            column[field] = static_cast<std::uint32_t>(bytes);
            bytes += std::size_t{count} * width[field];
        }
    }

    std::uint8_t kind(std::size_t i) const { return data[i]; }

    std::int64_t value(Field field, std::size_t i) const {
        const unsigned char* at = data.get() + column[field] + i * width[field];
        std::uint64_t packed = 0;
        switch (width[field]) {
        case 1: packed = *at; break;
        case 2: packed = load<std::uint16_t>(at); break;
        case 4: packed = load<std::uint32_t>(at); break;
        case 8: packed = load<std::uint64_t>(at); break;
        default: break;
        }
        return static_cast<std::int64_t>(base[field] + packed);
    }
};

// The packed tokens of one scan.
class TokenStore {
public:
    std::size_t size() const { return count; }

    Token at(std::size_t i) const {
        const Block& block = blocks[i / kBlockTokens];
        const std::size_t j = i % kBlockTokens;
        const auto value = [&](Field field) { return block.value(field, j); };
        Token token;
        token.kind = static_cast<TokenKind>(block.kind(j) & kKindBits);
        token.complete = (block.kind(j) & kIncomplete) == 0;
        token.begin = {value(kOffset), value(kLine), value(kColumn)};
        // In unsigned arithmetic, as the packing took them apart: the sums
        // are the scanner's own numbers, which fit.
        const auto plus = [](std::int64_t a, std::int64_t b) {
            return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) + static_cast<std::uint64_t>(b));
        };
        token.end = {plus(token.begin.offset, value(kLength)), plus(token.begin.line, value(kEndLines)),
                     value(kEndColumn)};
        return token;
    }

    std::int64_t offsetAt(std::size_t i) const { return blocks[i / kBlockTokens].value(kOffset, i % kBlockTokens); }

    // Whether token i here and token j of `other` have the same kind and numbers.
    bool sameNumbers(std::size_t i, const TokenStore& other, std::size_t j) const {
        const Block& mine = blocks[i / kBlockTokens];
        const Block& theirs = other.blocks[j / kBlockTokens];
        i %= kBlockTokens;
        j %= kBlockTokens;
        if (mine.kind(i) != theirs.kind(j)) return false;
        for (std::size_t field = 0; field < kFieldCount; ++field)
            if (mine.value(static_cast<Field>(field), i) != theirs.value(static_cast<Field>(field), j)) return false;
        return true;
    }

    // The first token at `offset` or after, or size().
    std::size_t lowerBound(std::int64_t offset) const {
        std::size_t low = 0;
        std::size_t high = count;
        while (low < high) {
            const std::size_t middle = low + (high - low) / 2;
            if (offsetAt(middle) < offset) low = middle + 1;
            else high = middle;
        }
        return low;
    }

    std::size_t memory() const {
        std::size_t total = sizeof(TokenStore) + blocks.capacity() * sizeof(Block);
        for (const Block& block : blocks) total += block.bytes;
        return total;
    }

    void append(Block block) {
        count += block.count;
        blocks.push_back(std::move(block));
    }

    const std::vector<Block>& allBlocks() const { return blocks; }

private:
    std::vector<Block> blocks;
    std::size_t count = 0;
};

// Gathers a block's tokens as they come and packs each block once it is full.
class Packer {
public:
    void add(const Token& token) {
        kinds[count] = static_cast<std::uint8_t>(static_cast<std::uint8_t>(token.kind) | (token.complete ? 0 : kIncomplete));
        const auto set = [&](Field field, std::int64_t value) { values[field * kBlockTokens + count] = value; };
        set(kOffset, token.begin.offset);
        set(kLength, token.end.offset - token.begin.offset);
        set(kLine, token.begin.line);
        set(kColumn, token.begin.column);
        set(kEndLines, token.end.line - token.begin.line);
        set(kEndColumn, token.end.column);
        if (++count == kBlockTokens) pack();
    }

    TokenStore finish() {
        if (count > 0) pack();
        return std::move(store);
    }

private:
    void pack() {
        Block block;
        block.count = static_cast<std::uint32_t>(count);
        for (std::size_t field = 0; field < kFieldCount; ++field) {
            const std::int64_t* column = &values[field * kBlockTokens];
            const auto [low, high] = std::minmax_element(column, column + count);
            block.base[field] = static_cast<std::uint64_t>(*low);
            block.width[field] = widthFor(static_cast<std::uint64_t>(*high) - static_cast<std::uint64_t>(*low));
        }
        block.layOut();
        block.data = rawBytes(block.bytes);
        std::memcpy(block.data.get(), kinds.data(), count);
        for (std::size_t field = 0; field < kFieldCount; ++field) {
            unsigned char* column = block.data.get() + block.column[field];
            const std::int64_t* from = &values[field * kBlockTokens];
            switch (block.width[field]) {
            case 1: storeColumn<std::uint8_t>(column, from, count, block.base[field]); break;
            case 2: storeColumn<std::uint16_t>(column, from, count, block.base[field]); break;
            case 4: storeColumn<std::uint32_t>(column, from, count, block.base[field]); break;
            case 8: storeColumn<std::uint64_t>(column, from, count, block.base[field]); break;
            default: break;
            }
        }
        store.append(std::move(block));
        count = 0;
    }

    std::vector<std::uint8_t> kinds = std::vector<std::uint8_t>(kBlockTokens);
    std::vector<std::int64_t> values = std::vector<std::int64_t>(kFieldCount * kBlockTokens);
    std::size_t count = 0;
    TokenStore store;
};

// ---- The pickled state ------------------------------------------------------------
//
// The token count, then each block: its count (uint32), widths (uint8 each)
// and bases (uint64 each), then its data as it is in memory. Numbers are in
// this machine's byte order, which the state's first byte names.

constexpr std::uint8_t kLittleEndian = 1;
constexpr std::uint8_t kBigEndian = 2;
constexpr std::uint8_t kByteOrder = std::endian::native == std::endian::little ? kLittleEndian : kBigEndian;
constexpr std::size_t kBlockHeader = sizeof(std::uint32_t) + kFieldCount * (1 + sizeof(std::uint64_t));

template <class T>
void put(std::string& out, T value) {
    out.append(reinterpret_cast<const char*>(&value), sizeof(T));
}

std::string stateOf(const TokenStore& store) {
    std::string out;
    std::size_t size = 1 + sizeof(std::uint64_t);
    for (const Block& block : store.allBlocks()) size += kBlockHeader + block.bytes;
    out.reserve(size);
    put(out, kByteOrder);
    put(out, static_cast<std::uint64_t>(store.size()));
    for (const Block& block : store.allBlocks()) {
        put(out, block.count);
        for (const std::uint8_t width : block.width) put(out, width);
        for (const std::uint64_t base : block.base) put(out, base);
        out.append(reinterpret_cast<const char*>(block.data.get()), block.bytes);
    }
    return out;
}

// Reads a state back, checking everything that indexing and the tokens'
// texts rely on: a damaged or foreign state is refused, never read past.
class StateReader {
public:
    explicit StateReader(std::string_view state) : rest(state) {}

    // Null with ValueError set when the state is not one that stateOf gave
    // for tokens of a source of `sourceSize` bytes that begins at `base` in
    // the text the tokens are of.
    std::unique_ptr<TokenStore> read(std::int64_t base, Py_ssize_t sourceSize) {
        std::uint8_t order = 0;
        std::uint64_t total = 0;
        if (!take(order) || order != kByteOrder) return refuse("not of this machine's byte order");
        if (!take(total)) return refuse("cut short");
        auto store = std::make_unique<TokenStore>();
        std::int64_t lastOffset = base;
        while (!rest.empty()) {
            Block block;
            if (!take(block.count)) return refuse("cut short");
            for (std::uint8_t& width : block.width)
                if (!take(width) || !isWidth(width)) return refuse("a column of no width that it packs");
            for (std::uint64_t& base : block.base)
                if (!take(base)) return refuse("cut short");
            if (block.count == 0 || block.count > kBlockTokens) return refuse("a block of too many or no tokens");
            if (store->size() % kBlockTokens != 0) return refuse("a block short of tokens before the last");
            block.layOut();
            if (rest.size() < block.bytes) return refuse("cut short");
            block.data = rawBytes(block.bytes);
            std::memcpy(block.data.get(), rest.data(), block.bytes);
            rest.remove_prefix(block.bytes);
            for (std::size_t i = 0; i < block.count; ++i) {
                const std::uint8_t kind = block.kind(i) & static_cast<std::uint8_t>(~kIncomplete);
                if (kind == 0 || kind >= kKindCount) return refuse("a token of no kind");
                const std::int64_t offset = block.value(kOffset, i);
                const std::int64_t length = block.value(kLength, i);
                if (offset < lastOffset || length < 0 || offset - base > sourceSize || length > sourceSize - (offset - base))
                    return refuse("a token outside its source, or out of order");
                if (block.value(kLine, i) < 1 || block.value(kColumn, i) < 1 || block.value(kEndLines, i) < 0 ||
                    block.value(kEndColumn, i) < 1)
                    return refuse("a token before the first line or column");
                lastOffset = offset;
            }
            store->append(std::move(block));
        }
        if (store->size() != total) return refuse("another number of tokens than it says");
        return store;
    }

private:
    template <class T>
    bool take(T& value) {
        if (rest.size() < sizeof(T)) return false;
        std::memcpy(&value, rest.data(), sizeof(T));
        rest.remove_prefix(sizeof(T));
        return true;
    }

    static std::unique_ptr<TokenStore> refuse(const char* why) {
        PyErr_Format(PyExc_ValueError, "not the state of a karvelo.Tokens: %s", why);
        return nullptr;
    }

    std::string_view rest;
};

// ---- The Python types ---------------------------------------------------------------

PyTypeObject* tokensType = nullptr;
PyTypeObject* iteratorType = nullptr;
PyObject* fromStateFunction = nullptr;

struct TokensObject {
    PyObject_HEAD
    PyObject* source; // the bytes the tokens are of, from `base` in their text
    TokenStore* store;
    // Where `source` begins in the text: 0 but for a part of a document's
    // tokens, which keeps only the bytes they cover. Offsets stay the text's.
    std::int64_t base;
    bool textIsStr;
};

TokensObject* asTokens(PyObject* object) { return reinterpret_cast<TokensObject*>(object); }

Py_ssize_t sizeOf(const TokensObject* self) { return static_cast<Py_ssize_t>(self->store->size()); }

// A Tokens over `source` that takes `store` over; null with a Python error set.
PyObject* newTokens(PyObject* source, bool textIsStr, std::unique_ptr<TokenStore> store, std::int64_t base = 0) {
    TokensObject* self = PyObject_New(TokensObject, tokensType);
    if (self == nullptr) return nullptr;
    Py_INCREF(source);
    self->source = source;
    self->store = store.release();
    self->base = base;
    self->textIsStr = textIsStr;
    return reinterpret_cast<PyObject*>(self);
}

void deallocTokens(PyObject* object) {
    PyTypeObject* type = Py_TYPE(object);
    delete asTokens(object)->store;
    Py_XDECREF(asTokens(object)->source);
    PyObject_Free(object);
    Py_DECREF(type); // instances of a heap type hold their type
}

std::string_view sourceText(const TokensObject* self) {
    return {PyBytes_AS_STRING(self->source), static_cast<std::size_t>(PyBytes_GET_SIZE(self->source))};
}

// Token i with its text, which views the source; i is in range.
Token tokenWithText(const TokensObject* self, std::size_t i) {
    Token token = self->store->at(i);
    token.text = sourceText(self).substr(static_cast<std::size_t>(token.begin.offset - self->base),
                                         static_cast<std::size_t>(token.end.offset - token.begin.offset));
    return token;
}

// Token i, a new Token object; i is in range. A Token's text is its
// source's bytes at its offsets, so one of a source that begins later in
// the text keeps a copy of its own.
PyObject* tokenAt(const TokensObject* self, std::size_t i) {
    if (self->base != 0) return newTokenWithText(tokenWithText(self, i), self->textIsStr);
    return newTokenInSource(self->source, self->store->at(i), self->textIsStr);
}

// What Token's == says of token i of `a` and token j of `b`, without making them.
bool sameToken(const TokensObject* a, std::size_t i, const TokensObject* b, std::size_t j) {
    if (a->textIsStr != b->textIsStr || !a->store->sameNumbers(i, *b->store, j)) return false;
    if (a->source == b->source && a->base == b->base) return true;
    return tokenWithText(a, i).text == tokenWithText(b, j).text;
}

Py_ssize_t length(PyObject* self) { return sizeOf(asTokens(self)); }

PyObject* item(PyObject* self, Py_ssize_t i) {
    if (i < 0 || i >= sizeOf(asTokens(self))) {
        PyErr_SetString(PyExc_IndexError, "Tokens index out of range");
        return nullptr;
    }
    return tokenAt(asTokens(self), static_cast<std::size_t>(i));
}

PyObject* subscript(PyObject* self, PyObject* key) {
    if (PyIndex_Check(key)) {
        Py_ssize_t i = PyNumber_AsSsize_t(key, PyExc_IndexError);
        if (i == -1 && PyErr_Occurred()) return nullptr;
        if (i < 0) i += sizeOf(asTokens(self));
        return item(self, i);
    }
    if (!PySlice_Check(key))
        return PyErr_Format(PyExc_TypeError, "Tokens indices must be integers or slices, not %.100s",
                            Py_TYPE(key)->tp_name);
    Py_ssize_t start = 0;
    Py_ssize_t stop = 0;
    Py_ssize_t step = 0;
    if (PySlice_Unpack(key, &start, &stop, &step) < 0) return nullptr;
    const Py_ssize_t count = PySlice_AdjustIndices(sizeOf(asTokens(self)), &start, &stop, step);
    PyObject* list = PyList_New(count);
    if (list == nullptr) return nullptr;
    for (Py_ssize_t n = 0, i = start; n < count; ++n, i += step) {
        PyObject* token = tokenAt(asTokens(self), static_cast<std::size_t>(i));
        if (token == nullptr) {
            Py_DECREF(list);
            return nullptr;
        }
        PyList_SET_ITEM(list, n, token);
    }
    return list;
}

// Calls found(i) for each i in [start, stop) whose token == `value`, in
// order, while it returns true. -1 with a Python error set, else 0. Tokens
// are in the order of their offsets, and a Token equals only a token at its
// own offset, so a Token is looked for where its offset is.
template <class Found>
int forEachEqual(const TokensObject* self, PyObject* value, std::size_t start, std::size_t stop, Found found) {
    std::size_t i = start;
    std::int64_t offset = 0;
    const bool byOffset = isToken(value);
    if (byOffset) {
        offset = reinterpret_cast<const TokenObject*>(value)->offset;
        i = std::max(start, self->store->lowerBound(offset));
    }
    for (; i < stop; ++i) {
        if (byOffset && self->store->offsetAt(i) != offset) break;
        PyObject* token = tokenAt(self, i);
        if (token == nullptr) return -1;
        const int equal = PyObject_RichCompareBool(token, value, Py_EQ);
        Py_DECREF(token);
        if (equal < 0) return -1;
        if (equal && !found(i)) break;
    }
    return 0;
}

int contains(PyObject* self, PyObject* value) {
    bool seen = false;
    if (forEachEqual(asTokens(self), value, 0, asTokens(self)->store->size(), [&](std::size_t) {
            seen = true;
            return false;
        }) < 0)
        return -1;
    return seen ? 1 : 0;
}

// A bound of index(), as list.index() takes it: any integer, negative from
// the end, clamped to the sequence.
bool readBound(PyObject* bound, Py_ssize_t size, std::size_t& out) {
    if (bound == nullptr) return true;
    if (!PyIndex_Check(bound)) {
        PyErr_Format(PyExc_TypeError, "slice indices must be integers, not %.100s", Py_TYPE(bound)->tp_name);
        return false;
    }
    Py_ssize_t value = PyNumber_AsSsize_t(bound, nullptr); // clamped, as list.index() does
    if (value == -1 && PyErr_Occurred()) return false;
    if (value < 0) value = std::max<Py_ssize_t>(0, value + size);
    out = static_cast<std::size_t>(std::min(value, size));
    return true;
}

PyObject* indexOf(PyObject* self, PyObject* args) {
    PyObject* value = nullptr;
    PyObject* startObject = nullptr;
    PyObject* stopObject = nullptr;
    if (!PyArg_UnpackTuple(args, "index", 1, 3, &value, &startObject, &stopObject)) return nullptr;
    const Py_ssize_t size = sizeOf(asTokens(self));
    std::size_t start = 0;
    auto stop = static_cast<std::size_t>(size);
    if (!readBound(startObject, size, start) || !readBound(stopObject, size, stop)) return nullptr;
    Py_ssize_t at = -1;
    if (forEachEqual(asTokens(self), value, start, stop, [&](std::size_t i) {
            at = static_cast<Py_ssize_t>(i);
            return false;
        }) < 0)
        return nullptr;
    if (at < 0) return PyErr_Format(PyExc_ValueError, "%R is not in the tokens", value);
    return PyLong_FromSsize_t(at);
}

PyObject* countOf(PyObject* self, PyObject* value) {
    Py_ssize_t count = 0;
    if (forEachEqual(asTokens(self), value, 0, asTokens(self)->store->size(), [&](std::size_t) {
            ++count;
            return true;
        }) < 0)
        return nullptr;
    return PyLong_FromSsize_t(count);
}

// == with another Tokens or a list, item by item, as lists compare.
PyObject* richCompare(PyObject* self, PyObject* other, int op) {
    if ((op != Py_EQ && op != Py_NE) || !(Py_TYPE(other) == tokensType || PyList_Check(other)))
        Py_RETURN_NOTIMPLEMENTED;
    const TokensObject* mine = asTokens(self);
    const std::size_t size = mine->store->size();
    bool equal = true;
    if (Py_TYPE(other) == tokensType) {
        const TokensObject* theirs = asTokens(other);
        equal = theirs->store->size() == size;
        for (std::size_t i = 0; equal && i < size; ++i) equal = sameToken(mine, i, theirs, i);
    } else {
        equal = static_cast<std::size_t>(PyList_GET_SIZE(other)) == size;
        // The list may change under a comparison that runs Python code, so
        // its size is read again for each item.
        for (std::size_t i = 0; equal && i < size; ++i) {
            if (static_cast<std::size_t>(PyList_GET_SIZE(other)) != size) {
                equal = false;
                break;
            }
            PyObject* theirs = PyList_GET_ITEM(other, static_cast<Py_ssize_t>(i));
            Py_INCREF(theirs);
            PyObject* token = tokenAt(mine, i);
            const int same = token != nullptr ? PyObject_RichCompareBool(token, theirs, Py_EQ) : -1;
            Py_XDECREF(token);
            Py_DECREF(theirs);
            if (same < 0) return nullptr;
            equal = same != 0;
        }
    }
    return PyBool_FromLong(equal == (op == Py_EQ));
}

PyObject* allTokens(const TokensObject* self) {
    PyObject* list = PyList_New(sizeOf(self));
    if (list == nullptr) return nullptr;
    for (std::size_t i = 0; i < self->store->size(); ++i) {
        PyObject* token = tokenAt(self, i);
        if (token == nullptr) {
            Py_DECREF(list);
            return nullptr;
        }
        PyList_SET_ITEM(list, static_cast<Py_ssize_t>(i), token);
    }
    return list;
}

// a + b, where one is a Tokens and the other a Tokens or a list: the list
// of both, as lists add up.
PyObject* add(PyObject* a, PyObject* b) {
    const auto addable = [](PyObject* side) { return Py_TYPE(side) == tokensType || PyList_Check(side); };
    if (!addable(a) || !addable(b)) Py_RETURN_NOTIMPLEMENTED;
    PyObject* left = Py_TYPE(a) == tokensType ? allTokens(asTokens(a)) : PySequence_List(a);
    if (left == nullptr) return nullptr;
    PyObject* right = Py_TYPE(b) == tokensType ? allTokens(asTokens(b)) : (Py_INCREF(b), b);
    PyObject* sum = right != nullptr ? PySequence_InPlaceConcat(left, right) : nullptr;
    Py_DECREF(left);
    Py_XDECREF(right);
    return sum;
}

// As a list of the same tokens shows.
PyObject* repr(PyObject* self) {
    PyObject* list = allTokens(asTokens(self));
    if (list == nullptr) return nullptr;
    PyObject* shown = PyObject_Repr(list);
    Py_DECREF(list);
    return shown;
}

PyObject* reduce(PyObject* self, PyObject*) {
    return guarded([&]() -> PyObject* {
        const TokensObject* tokens = asTokens(self);
        const std::string state = stateOf(*tokens->store);
        PyObject* textIsStr = tokens->textIsStr ? Py_True : Py_False;
        const auto stateSize = static_cast<Py_ssize_t>(state.size());
        // The base only where there is one, so that the state of a whole text's tokens stays as it was.
        if (tokens->base == 0)
            return Py_BuildValue("O(OOy#)", fromStateFunction, tokens->source, textIsStr, state.data(), stateSize);
        return Py_BuildValue("O(OOy#L)", fromStateFunction, tokens->source, textIsStr, state.data(), stateSize,
                             static_cast<long long>(tokens->base));
    });
}

// Immutable, so a copy is the object itself, as for a tuple.
PyObject* copySelf(PyObject* self, PyObject*) {
    Py_INCREF(self);
    return self;
}

PyObject* sizeOfObject(PyObject* self, PyObject*) {
    return PyLong_FromSize_t(sizeof(TokensObject) + asTokens(self)->store->memory());
}

PyObject* refuseNew(PyTypeObject* type, PyObject*, PyObject*) {
    return PyErr_Format(PyExc_TypeError, "%s objects are made by karvelo.tokenize(), not directly", type->tp_name);
}

PyObject* iterate(PyObject* self);

PyMethodDef tokensMethods[] = {
    {"index", indexOf, METH_VARARGS,
     PyDoc_STR("index(value, start=0, stop=sys.maxsize): the first index of a token equal to value.")},
    {"count", countOf, METH_O, PyDoc_STR("count(value): how many tokens are equal to value.")},
    {"__reduce__", reduce, METH_NOARGS, nullptr},
    {"__copy__", copySelf, METH_NOARGS, nullptr},
    {"__deepcopy__", copySelf, METH_O, nullptr},
    {"__sizeof__", sizeOfObject, METH_NOARGS, PyDoc_STR("Bytes the object and its packed tokens take.")},
    {nullptr, nullptr, 0, nullptr},
};

PyDoc_STRVAR(tokensDoc,
             "The tokens of one text, as tokenize() returns them: an immutable sequence of\n"
             "Token, with len(), indexing (negative too), slicing (to a list), iteration,\n"
             "in, index(), count(), + (to a list), and == with another Tokens or a list of\n"
             "Token; list(tokens) is a list to change. Each token's numbers are packed in a\n"
             "few bytes, and a Token object is made each time one is looked at: equal to the\n"
             "one made before for that place, not the same object.");

PyType_Slot tokensSlots[] = {
    {Py_tp_dealloc, reinterpret_cast<void*>(deallocTokens)},
    {Py_tp_repr, reinterpret_cast<void*>(repr)},
    {Py_tp_hash, reinterpret_cast<void*>(PyObject_HashNotImplemented)},
    {Py_tp_richcompare, reinterpret_cast<void*>(richCompare)},
    {Py_tp_iter, reinterpret_cast<void*>(iterate)},
    {Py_tp_methods, tokensMethods},
    {Py_tp_new, reinterpret_cast<void*>(refuseNew)},
    {Py_tp_doc, const_cast<char*>(tokensDoc)},
    {Py_sq_length, reinterpret_cast<void*>(length)},
    {Py_sq_item, reinterpret_cast<void*>(item)},
    {Py_sq_contains, reinterpret_cast<void*>(contains)},
    {Py_mp_length, reinterpret_cast<void*>(length)},
    {Py_mp_subscript, reinterpret_cast<void*>(subscript)},
    {Py_nb_add, reinterpret_cast<void*>(add)},
    {0, nullptr},
};

#ifndef Py_TPFLAGS_IMMUTABLETYPE
#define Py_TPFLAGS_IMMUTABLETYPE 0
#endif
#ifndef Py_TPFLAGS_SEQUENCE
#define Py_TPFLAGS_SEQUENCE 0
#endif

PyType_Spec tokensTypeDefinition = {"karvelo.Tokens", sizeof(TokensObject), 0,
                                    Py_TPFLAGS_DEFAULT | Py_TPFLAGS_IMMUTABLETYPE | Py_TPFLAGS_SEQUENCE,
                                    tokensSlots};

// ---- The iterator -------------------------------------------------------------------

struct IteratorObject {
    PyObject_HEAD
    PyObject* tokens; // null once spent
    std::size_t next;
};

IteratorObject* asIterator(PyObject* object) { return reinterpret_cast<IteratorObject*>(object); }

PyObject* iterate(PyObject* self) {
    IteratorObject* iterator = PyObject_New(IteratorObject, iteratorType);
    if (iterator == nullptr) return nullptr;
    Py_INCREF(self);
    iterator->tokens = self;
    iterator->next = 0;
    return reinterpret_cast<PyObject*>(iterator);
}

void deallocIterator(PyObject* object) {
    PyTypeObject* type = Py_TYPE(object);
    Py_XDECREF(asIterator(object)->tokens);
    PyObject_Free(object);
    Py_DECREF(type);
}

PyObject* iterSelf(PyObject* self) {
    Py_INCREF(self);
    return self;
}

PyObject* iterNext(PyObject* self) {
    IteratorObject* iterator = asIterator(self);
    if (iterator->tokens == nullptr) return nullptr;
    const TokensObject* tokens = asTokens(iterator->tokens);
    if (iterator->next >= tokens->store->size()) {
        Py_CLEAR(iterator->tokens);
        return nullptr;
    }
    return tokenAt(tokens, iterator->next++);
}

PyObject* lengthHint(PyObject* self, PyObject*) {
    const IteratorObject* iterator = asIterator(self);
    if (iterator->tokens == nullptr) return PyLong_FromLong(0);
    return PyLong_FromSize_t(asTokens(iterator->tokens)->store->size() - iterator->next);
}

PyMethodDef iteratorMethods[] = {
    {"__length_hint__", lengthHint, METH_NOARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

PyType_Slot iteratorSlots[] = {
    {Py_tp_dealloc, reinterpret_cast<void*>(deallocIterator)},
    {Py_tp_iter, reinterpret_cast<void*>(iterSelf)},
    {Py_tp_iternext, reinterpret_cast<void*>(iterNext)},
    {Py_tp_methods, iteratorMethods},
    {Py_tp_new, reinterpret_cast<void*>(refuseNew)},
    {0, nullptr},
};

PyType_Spec iteratorTypeDefinition = {"karvelo._karvelo.TokensIterator", sizeof(IteratorObject), 0,
                                      Py_TPFLAGS_DEFAULT | Py_TPFLAGS_IMMUTABLETYPE, iteratorSlots};

// ---- The module's functions ---------------------------------------------------------

// tokens(source, text_is_str, settings)
PyObject* scanTokens(PyObject*, PyObject* args) {
    return guarded([&]() -> PyObject* {
        PyObject* source = nullptr;
        int textIsStr = 0;
        PyObject* settingsObject = nullptr;
        if (!PyArg_ParseTuple(args, "SpO:tokens", &source, &textIsStr, &settingsObject)) return nullptr;
        Tokenizer tokenizer;
        configure(tokenizer, py::handle(settingsObject).cast<const ScanSettings&>());
        tokenizer.attachView({PyBytes_AS_STRING(source), static_cast<std::size_t>(PyBytes_GET_SIZE(source))});
        const auto scan = [&] {
            Packer packer;
            for (const Token& token : tokenizer.tokens()) packer.add(token);
            return std::make_unique<TokenStore>(packer.finish());
        };
        std::unique_ptr<TokenStore> store;
        if (PyBytes_GET_SIZE(source) >= kScanWithoutGilBytes) {
            // The bytes cannot change, and nothing here touches a Python object.
            const py::gil_scoped_release unlocked;
            store = scan();
        } else {
            store = scan();
        }
        if (const Stop stop = tokenizer.stop()) return raiseStop(stop, Py_None);
        return newTokens(source, textIsStr != 0, std::move(store));
    });
}

// tokens_from_state(source, text_is_str, state, base=0)
PyObject* tokensFromState(PyObject*, PyObject* args) {
    return guarded([&]() -> PyObject* {
        PyObject* source = nullptr;
        int textIsStr = 0;
        const char* state = nullptr;
        Py_ssize_t stateSize = 0;
        long long base = 0;
        if (!PyArg_ParseTuple(args, "Spy#|L:tokens_from_state", &source, &textIsStr, &state, &stateSize, &base))
            return nullptr;
        if (base < 0) return PyErr_Format(PyExc_ValueError, "not the state of a karvelo.Tokens: a source before its text");
        std::unique_ptr<TokenStore> store =
            StateReader({state, static_cast<std::size_t>(stateSize)}).read(base, PyBytes_GET_SIZE(source));
        if (store == nullptr) return nullptr;
        return newTokens(source, textIsStr != 0, std::move(store), base);
    });
}

PyMethodDef functions[] = {
    {"tokens", scanTokens, METH_VARARGS,
     PyDoc_STR("tokens(source, text_is_str, settings): the Tokens of the bytes `source`.")},
    {"tokens_from_state", tokensFromState, METH_VARARGS,
     PyDoc_STR("tokens_from_state(source, text_is_str, state, base=0): a Tokens again, from what pickling kept.")},
    {nullptr, nullptr, 0, nullptr},
};

} // namespace

struct TokensPacker::Packing {
    Packer packer;
};

TokensPacker::TokensPacker() : packing(std::make_unique<Packing>()) {}
TokensPacker::~TokensPacker() = default;

void TokensPacker::add(const Token& token) { packing->packer.add(token); }

PyObject* TokensPacker::finish(PyObject* source, bool textIsStr, std::int64_t base) {
    return guarded([&]() -> PyObject* {
        return newTokens(source, textIsStr, std::make_unique<TokenStore>(packing->packer.finish()), base);
    });
}

bool isTokens(PyObject* object) { return Py_TYPE(object) == tokensType; }

bool tokensTextIsStr(PyObject* tokens) { return asTokens(tokens)->textIsStr; }

std::size_t tokensSize(PyObject* tokens) { return asTokens(tokens)->store->size(); }

Token tokensItem(PyObject* tokens, std::size_t i) { return tokenWithText(asTokens(tokens), i); }

bool addTokensType(PyObject* module) {
    tokensType = reinterpret_cast<PyTypeObject*>(PyType_FromSpec(&tokensTypeDefinition));
    if (tokensType == nullptr) return false;
    iteratorType = reinterpret_cast<PyTypeObject*>(PyType_FromSpec(&iteratorTypeDefinition));
    if (iteratorType == nullptr) return false;
    if (PyModule_AddFunctions(module, functions) != 0) return false;
    fromStateFunction = PyObject_GetAttrString(module, "tokens_from_state");
    if (fromStateFunction == nullptr) return false;
    // One reference of each type for this file, one for the module.
    Py_INCREF(tokensType);
    if (PyModule_AddObject(module, "Tokens", reinterpret_cast<PyObject*>(tokensType)) != 0) return false;
    Py_INCREF(iteratorType);
    return PyModule_AddObject(module, "TokensIterator", reinterpret_cast<PyObject*>(iteratorType)) == 0;
}

} // namespace karvelo::python
