/*
 * Implements a CLHEP random engine whose numbers depend only on a seed, a history number and a
 * block number, so the stream of any history can be started directly. Deviates are drawn several
 * blocks at a time into a buffer; fBase is the number of its first block and fNext the index of
 * the next unused deviate. Saved states hold the position and not the buffer, which is drawn again
 * on restoring. Restoring from a stream or a vector checks the complete state before changing the
 * engine, so a refused state leaves it as it was.
 */
#include "QnHistoryEngine.hh"

#include <CLHEP/Random/engineIDulong.h>
#include <Random123/philox.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <iostream>
#include <string>

#include "HistoryDeviates.hh"
#include "QnException.hh"

namespace {

// Ends a state in text form, so that one cut off after its numbers is noticed.
constexpr const char* kEndTag = "QnHistoryEngine-end";

std::uint32_t Low(std::uint64_t x) { return static_cast<std::uint32_t>(x); }
std::uint32_t High(std::uint64_t x) {
  return static_cast<std::uint32_t>(x >> 32);
}
// Widens before shifting, as a 32-bit value cannot be shifted by 32. Join(1, 2) is 0x200000001.
std::uint64_t Join(std::uint32_t low, std::uint32_t high) {
  return (static_cast<std::uint64_t>(high) << 32) | low;
}

// One whitespace-separated token as a 32-bit word, in decimal, whole.
bool ReadWord(std::istream& is, std::uint32_t& word) {
  std::string token;
  if (!(is >> token)) return false;
  const char* end = token.data() + token.size();
  // Fails for values beyond 32 bits; the test below also refuses a token such as "12x", where
  // reading stops early.
  const auto [last, error] = std::from_chars(token.data(), end, word);
  return error == std::errc() && last == end;
}

}  // namespace

QnHistoryEngine::QnHistoryEngine() : QnHistoryEngine(0, 0) {}

QnHistoryEngine::QnHistoryEngine(std::uint64_t seed)
    : QnHistoryEngine(seed, 0) {}

QnHistoryEngine::QnHistoryEngine(std::uint64_t seed, std::uint64_t history) {
  SetHistory(seed, history);
}

// Copies the buffer and the position, so both engines go on with the same numbers, independently
// of each other.
QnHistoryEngine::QnHistoryEngine(const QnHistoryEngine& other)
    : CLHEP::HepRandomEngine(),
      fKey(other.fKey),
      fHistory(other.fHistory),
      fBase(other.fBase),
      fNext(other.fNext),
      fDeviates(other.fDeviates),
      fSeeds{other.fSeeds[0], other.fSeeds[1], 0} {
  theSeed = other.theSeed;
  // Must point to this object's own array; the other engine's pointer would dangle once that
  // engine is gone.
  theSeeds = fSeeds;
}

QnHistoryEngine& QnHistoryEngine::operator=(const QnHistoryEngine& other) {
  fKey = other.fKey;
  fHistory = other.fHistory;
  fBase = other.fBase;
  fNext = other.fNext;
  fDeviates = other.fDeviates;
  fSeeds[0] = other.fSeeds[0];
  fSeeds[1] = other.fSeeds[1];
  theSeed = other.theSeed;
  theSeeds = fSeeds;
  return *this;
}

QnHistoryEngine::~QnHistoryEngine() = default;

// Constant time: the first blocks are drawn at the first deviate.
void QnHistoryEngine::SetHistory(std::uint64_t seed, std::uint64_t history) {
  fKey = {Low(seed), High(seed)};
  fHistory = history;
  // Wraps to kBlocks below zero, so that the first Refill(), which adds kBlocks, begins at block
  // 0.
  fBase = 0 - std::uint64_t{kBlocks};
  // Marks the buffer as used up, so its old contents are not handed out.
  fNext = kDeviates;
  fSeeds[0] = static_cast<long>(seed);
  fSeeds[1] = static_cast<long>(history);
  theSeed = fSeeds[0];
  theSeeds = fSeeds;
}

std::uint64_t QnHistoryEngine::GetSeed() const {
  return Join(fKey[0], fKey[1]);
}

std::uint64_t QnHistoryEngine::GetHistory() const { return fHistory; }

// Rebuilds a saved position. Counter words 0 and 1 are the block, words 2 and 3 the history.
// SetHistory() must come first because it resets fBase and fNext.
void QnHistoryEngine::Assign(const Words2& key, const Words4& counter,
                             unsigned used) {
  SetHistory(Join(key[0], key[1]), Join(counter[2], counter[3]));
  // A block holds two deviates, so one with both used means the next block, untouched: block 7
  // with 2 used gives base 8 and index 0, while 1 used gives base 7 and index 1.
  fBase = Join(counter[0], counter[1]) + used / 2;
  // Fill() and not Refill(), which would step past the restored block.
  Fill();
  fNext = used % 2;
}

// Draws the blocks from fBase on and leaves fNext to the caller.
void QnHistoryEngine::Fill() {
  static_assert(kBlocks == qntools::kHistoryBlocks,
                "the blocks drawn at once are those DrawHistoryDeviates draws");
  qntools::DrawHistoryDeviates(fKey[0], fKey[1], fHistory, fBase,
                               fDeviates.data());
}

// Block numbers wrap after 2^64 blocks, within the history's own counters.
void QnHistoryEngine::Refill() {
  fBase += kBlocks;
  Fill();
  fNext = 0;
}

// Drops what is left in the buffer, so it is meant for a buffer that is used up.
double QnHistoryEngine::RefillFlat() {
  Refill();
  fNext = 1;
  return fDeviates[0];
}

// Copies runs from the buffer and gives the same numbers as drawing one by one. With 3 left and 5
// wanted, it copies 3, refills and copies 2. A size of zero or less does nothing.
void QnHistoryEngine::flatArray(const int size, double* vect) {
  for (int done = 0; done < size;) {
    if (fNext == kDeviates) Refill();
    const int count =
        std::min(size - done, static_cast<int>(kDeviates - fNext));
    std::copy_n(fDeviates.begin() + fNext, count, vect + done);
    fNext += static_cast<unsigned>(count);
    done += count;
  }
}

// Starts history 0 of the seed and ignores the second argument. A negative seed wraps: -1 becomes
// 2^64 - 1.
void QnHistoryEngine::setSeed(long seed, int) {
  SetHistory(static_cast<std::uint64_t>(seed), 0);
}

void QnHistoryEngine::setSeeds(const long* seeds, int) {
  long seed = 0;
  long history = 0;
  // The second element is read only if the first is not zero, because CLHEP seed lists end with a
  // zero and a list may hold nothing else. A null or empty list gives seed 0, history 0.
  if (seeds != nullptr && seeds[0] != 0) {
    seed = seeds[0];
    history = seeds[1];
  }
  SetHistory(static_cast<std::uint64_t>(seed),
             static_cast<std::uint64_t>(history));
}

void QnHistoryEngine::saveStatus(const char filename[]) const {
  std::ofstream out(filename);
  if (out) put(out);
  // Flushes here so that an error in the buffered output is still seen, which it would not be in
  // the stream's destructor.
  if (!out || !out.flush()) {
    Error(std::string("saveStatus() - cannot write the state to ") + filename +
          ".");
  }
}

void QnHistoryEngine::restoreStatus(const char filename[]) {
  std::ifstream in(filename);
  if (!in) {
    Error(std::string("restoreStatus() - cannot open ") + filename +
          "; the state is unchanged.");
    return;
  }
  get(in);
}

void QnHistoryEngine::showStatus() const {
  std::cout << "--------- QnHistoryEngine status ---------\n"
            << " Seed: " << GetSeed() << "\n History: " << GetHistory()
            << "\n Block: " << NextBlock() << ", deviates used: " << NextUsed()
            << "\n"
            << "------------------------------------------" << std::endl;
}

std::string QnHistoryEngine::name() const { return engineName(); }

std::string QnHistoryEngine::beginTag() { return "QnHistoryEngine-begin"; }

std::ostream& QnHistoryEngine::put(std::ostream& os) const {
  const std::uint64_t block = NextBlock();
  // ReadWords() depends on this order: key, block and history, each low word first, then the used
  // deviates and the end tag.
  os << beginTag() << ' ' << fKey[0] << ' ' << fKey[1] << ' ' << Low(block)
     << ' ' << High(block) << ' ' << Low(fHistory) << ' ' << High(fHistory)
     << ' ' << NextUsed() << ' ' << kEndTag << '\n';
  return os;
}

// Takes the opening tag and leaves the rest to getState(), which expects the tag to have been
// read.
std::istream& QnHistoryEngine::get(std::istream& is) {
  std::string tag;
  if (!(is >> tag) || tag != beginTag()) {
    is.setstate(std::ios::failbit);
    Error(
        "get() - the input holds no QnHistoryEngine state; the state is "
        "unchanged.");
    return is;
  }
  return getState(is);
}

// May have changed its outputs when it fails, so the caller passes temporaries and not the
// engine's own members.
bool QnHistoryEngine::ReadWords(std::istream& is, Words2& key, Words4& counter,
                                unsigned& used) {
  for (std::uint32_t& word : key) {
    if (!ReadWord(is, word)) return false;
  }
  for (std::uint32_t& word : counter) {
    if (!ReadWord(is, word)) return false;
  }
  std::uint32_t usedWord = 0;
  if (!ReadWord(is, usedWord) || usedWord > 2) return false;
  used = usedWord;
  std::string tag;
  return static_cast<bool>(is >> tag) && tag == kEndTag;
}

std::istream& QnHistoryEngine::getState(std::istream& is) {
  Words2 key{};
  Words4 counter{};
  unsigned used = 0;
  if (!ReadWords(is, key, counter, used)) {
    is.setstate(std::ios::failbit);
    Error(
        "getState() - the QnHistoryEngine state is damaged or incomplete; "
        "the state is unchanged.");
    return is;
  }
  Assign(key, counter, used);
  return is;
}

// Same words as the text form, at elements 1 to 7, with the engine's identifier at element 0 in
// place of the tags.
std::vector<unsigned long> QnHistoryEngine::put() const {
  std::vector<unsigned long> v;
  v.reserve(kVectorStateSize);
  v.push_back(CLHEP::engineIDulong<QnHistoryEngine>());
  const std::uint64_t block = NextBlock();
  for (std::uint32_t word : {fKey[0], fKey[1], Low(block), High(block),
                             Low(fHistory), High(fHistory), NextUsed()}) {
    v.push_back(word);
  }
  return v;
}

bool QnHistoryEngine::get(const std::vector<unsigned long>& v) {
  if (v.empty() ||
      (v[0] & 0xffffffffUL) != CLHEP::engineIDulong<QnHistoryEngine>()) {
    Error(
        "get() - the state vector is not a QnHistoryEngine's; the state is "
        "unchanged.");
    return false;
  }
  return getState(v);
}

bool QnHistoryEngine::getState(const std::vector<unsigned long>& v) {
  // The size is tested first, so v[7] is read only if it exists.
  bool sound = v.size() == kVectorStateSize && v[7] <= 2;
  // An unsigned long can be wider than 32 bits; without this test the casts below would silently
  // drop the high bits.
  for (std::size_t i = 1; sound && i < 7; ++i) sound = v[i] <= 0xffffffffUL;
  if (!sound) {
    Error(
        "getState() - the QnHistoryEngine state vector is damaged; the "
        "state is unchanged.");
    return false;
  }
  const auto word = [&v](std::size_t i) {
    return static_cast<std::uint32_t>(v[i]);
  };
  Assign({word(1), word(2)}, {word(3), word(4), word(5), word(6)}, word(7));
  return true;
}

void QnHistoryEngine::Error(const std::string& message) const {
  QnException("QnHistoryEngine::Error()", "GeomBias0002", QnFatalError,
              message.c_str());
}
