#ifndef QNTOOLS_THREADFORWARDINGENGINE_HH
#define QNTOOLS_THREADFORWARDINGENGINE_HH

#include <CLHEP/Random/RandomEngine.h>

#include <string>

// A CLHEP engine that hands every call to the calling thread's own engine
// (a thread-local pointer). Without one it reports and draws nothing. A
// thread's QnHistoryEngine is drawn from by a direct call, its flat()
// inlined; any other engine through its virtual functions.
class ThreadForwardingEngine final : public CLHEP::HepRandomEngine {
 public:
  static void SetThreadEngine(CLHEP::HepRandomEngine* engine);
  static CLHEP::HepRandomEngine* GetThreadEngine();

  double flat() override;
  void flatArray(const int size, double* vect) override;
  void setSeed(long seed, int luxury) override;
  void setSeeds(const long* seeds, int luxury) override;
  void saveStatus(const char filename[]) const override;
  void restoreStatus(const char filename[]) override;
  void showStatus() const override;
  std::string name() const override;
  std::ostream& put(std::ostream& os) const override;
  std::istream& get(std::istream& is) override;
  std::istream& getState(std::istream& is) override;
  std::vector<unsigned long> put() const override;
  bool get(const std::vector<unsigned long>& v) override;
  bool getState(const std::vector<unsigned long>& v) override;

 private:
  // Reports a call made on a thread that has set no engine.
  static void NoEngine(const char* call);
};

#endif
