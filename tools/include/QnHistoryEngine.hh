#ifndef QNHISTORYENGINE_HH
#define QNHISTORYENGINE_HH

/// \file
/// A random engine whose stream is a pure function of a seed and a history
/// number.

#include <CLHEP/Random/RandomEngine.h>

#include <array>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

/// A CLHEP engine on the counter-based Philox4x32-10 generator: the stream
/// that follows `SetHistory(seed, history)` depends on those two numbers
/// only, so a history draws the same deviates whichever thread or process
/// plays it, and in whichever order the histories are played.
///
/// The seed is Philox's 64-bit key; the counter holds the history in its
/// upper two words and the number of the block drawn in its lower two. Each
/// block of four 32-bit words gives two deviates, from its words (0, 1) and
/// (2, 3), the second word of each pair being the upper half of a 64-bit
/// word. Blocks are drawn sixteen at a time, when first needed, and turned
/// into deviates then. One object serves one thread at a time; objects cost
/// nothing to make and can be kept one per thread. The class is final, so a
/// call through a QnHistoryEngine reference or pointer is a direct one.
///
///     QnHistoryEngine engine;
///     engine.SetHistory(seed, history);   // at each new history
///     double u = engine.flat();           // in (0, 1), 53 random bits
class QnHistoryEngine final : public CLHEP::HepRandomEngine {
 public:
  /// The stream of seed 0, history 0.
  QnHistoryEngine();
  /// The stream of `seed`, history 0.
  explicit QnHistoryEngine(std::uint64_t seed);
  /// The stream of `seed` and `history`.
  QnHistoryEngine(std::uint64_t seed, std::uint64_t history);
  /// The same stream at the same place.
  QnHistoryEngine(const QnHistoryEngine& other);
  /// Takes the stream of `other` at its place.
  QnHistoryEngine& operator=(const QnHistoryEngine& other);
  ~QnHistoryEngine() override;

  /// Starts the stream of `seed` and `history` from its first deviate, in
  /// constant time.
  void SetHistory(std::uint64_t seed, std::uint64_t history);
  /// The seed of the current stream.
  std::uint64_t GetSeed() const;
  /// The history of the current stream.
  std::uint64_t GetHistory() const;

  /// The next deviate of the stream, strictly between 0 and 1.
  double flat() override {
    if (fNext == kDeviates) return RefillFlat();
    return fDeviates[fNext++];
  }
  /// The next `size` deviates of the stream, as `size` calls of flat().
  void flatArray(const int size, double* vect) override;
  /// The stream of seed `seed`, history 0.
  void setSeed(long seed, int) override;
  /// The stream of seed `seeds[0]` and history `seeds[1]`, read from the
  /// array up to its first 0 (a missing entry is 0), as CLHEP's engines
  /// read a zero-terminated array of seeds; a null array is seed 0.
  void setSeeds(const long* seeds, int) override;
  /// Writes the state, as put() writes it, to the file `filename`; a file
  /// that cannot be written is reported and left as it was.
  void saveStatus(
      const char filename[] = "QnHistoryEngine.conf") const override;
  /// Reads the state from the file `filename`, as get() reads it; on any
  /// fault it is reported and the state is left as it was.
  void restoreStatus(const char filename[] = "QnHistoryEngine.conf") override;
  /// Prints the seed, the history and the position in the stream to
  /// `std::cout`.
  void showStatus() const override;
  /// "QnHistoryEngine".
  std::string name() const override;
  /// "QnHistoryEngine".
  static std::string engineName() { return "QnHistoryEngine"; }

  /// Writes the state as text: "QnHistoryEngine-begin", the two key words,
  /// the four counter words of the block of the next deviate, the deviates
  /// of that block already used (0 or 1), "QnHistoryEngine-end". Reading
  /// also takes 2 used: the next block, none used.
  std::ostream& put(std::ostream& os) const override;
  /// Reads the state that put() writes. On any fault (another engine's
  /// state, a missing or damaged number, a count of used deviates above 2,
  /// a missing end tag) it is reported, the stream's failbit is set and the
  /// state is left as it was.
  std::istream& get(std::istream& is) override;
  /// "QnHistoryEngine-begin".
  static std::string beginTag();
  /// Reads what follows the begin tag in put()'s text, as get() does.
  std::istream& getState(std::istream& is) override;

  /// The state as numbers: the engine's CLHEP identifier, then the words
  /// of put()'s text.
  std::vector<unsigned long> put() const override;
  /// Takes the state put() gives; false, with a report and the state
  /// unchanged, for another engine's identifier or a damaged state.
  bool get(const std::vector<unsigned long>& v) override;
  /// Takes the state put() gives, the identifier included but not checked.
  bool getState(const std::vector<unsigned long>& v) override;
  /// The size of put()'s vector.
  static constexpr std::size_t kVectorStateSize = 8;

  /// The deviate made of the upper 53 bits of `word`: k / 2^53 plus a
  /// little less than 2^-54, which every k in [0, 2^53) turns into a
  /// distinct double strictly between 0 and 1.
  static double Deviate(std::uint64_t word) {
    return static_cast<double>(word >> 11) * 0x1p-53 + kNearlyHalfUlp;
  }

 private:
  using Words4 = std::array<std::uint32_t, 4>;
  using Words2 = std::array<std::uint32_t, 2>;
  /// Blocks drawn at once: independent, so they are drawn side by side in
  /// vector lanes.
  static constexpr unsigned kBlocks = 16;
  static constexpr unsigned kDeviates = 2 * kBlocks;

  /// Puts the state in place: the next deviate is the first (`used` 0) or
  /// second (1) of the block of `counter`, or the first of the next (2).
  void Assign(const Words2& key, const Words4& counter, unsigned used);
  /// Draws the blocks from fBase on.
  void Fill();
  /// Moves to the next blocks.
  void Refill();
  /// Moves to the next blocks and gives their first deviate.
  double RefillFlat();
  /// The block of the next deviate, and the deviates of it already used.
  std::uint64_t NextBlock() const { return fBase + fNext / 2; }
  unsigned NextUsed() const { return fNext % 2; }
  void Error(const std::string& message) const;
  /// Reads the state's words after the begin tag; false on any fault.
  static bool ReadWords(std::istream& is, Words2& key, Words4& counter,
                        unsigned& used);

  /// A little less than 2^-54, so that no k / 2^53 rounds up to 1.
  static constexpr double kNearlyHalfUlp = 0x1p-54 - 0x1p-100;

  Words2 fKey{};
  std::uint64_t fHistory = 0;
  /// The block of fDeviates' first two.
  std::uint64_t fBase = 0;
  /// The deviates of fDeviates used; kDeviates when they are to be drawn
  /// anew.
  unsigned fNext = kDeviates;
  /// The deviates of blocks fBase to fBase + kBlocks - 1, two per block.
  std::array<double, kDeviates> fDeviates{};
  long fSeeds[3] = {0, 0, 0};
};

#endif
