#include "ThreadForwardingEngine.hh"

#include <string>

#include "QnException.hh"
#include "QnHistoryEngine.hh"

namespace {

// The calling thread's engine. Constant-initialised, of internal linkage
// and in the initial-exec model: a read is one load at a fixed offset from
// the thread pointer, with no call. (The library, when loaded with dlopen,
// takes its 16 bytes, these two pointers, from the surplus of static TLS the
// loader keeps for this.)
[[gnu::tls_model(
    "initial-exec")]] thread_local CLHEP::HepRandomEngine* tEngine = nullptr;
// The same engine when it is a QnHistoryEngine (a final class), else null.
[[gnu::tls_model("initial-exec")]] thread_local QnHistoryEngine* tHistory =
    nullptr;

// What a draw without an engine gives: no stream is touched.
constexpr double kNoDraw = 0.5;

}  // namespace

void ThreadForwardingEngine::SetThreadEngine(CLHEP::HepRandomEngine* engine) {
  tEngine = engine;
  tHistory = dynamic_cast<QnHistoryEngine*>(engine);
}

CLHEP::HepRandomEngine* ThreadForwardingEngine::GetThreadEngine() {
  return tEngine;
}

[[gnu::cold, gnu::noinline]] void ThreadForwardingEngine::NoEngine(
    const char* call) {
  const std::string message =
      std::string(call) +
      " - no engine is set for this thread: call "
      "QnThreadEngines::SetThreadEngine on it first. Nothing is drawn.";
  QnException("QnThreadEngines::Error()", "GeomBias0002", QnFatalError,
              message.c_str());
}

double ThreadForwardingEngine::flat() {
  if (QnHistoryEngine* history = tHistory) return history->flat();
  CLHEP::HepRandomEngine* engine = tEngine;
  if (engine == nullptr) {
    NoEngine("flat()");
    return kNoDraw;
  }
  return engine->flat();
}

void ThreadForwardingEngine::flatArray(const int size, double* vect) {
  if (QnHistoryEngine* history = tHistory)
    return history->flatArray(size, vect);
  CLHEP::HepRandomEngine* engine = tEngine;
  if (engine == nullptr) {
    NoEngine("flatArray()");
    for (int i = 0; i < size; ++i) vect[i] = kNoDraw;
    return;
  }
  engine->flatArray(size, vect);
}

void ThreadForwardingEngine::setSeed(long seed, int luxury) {
  if (tEngine == nullptr) return NoEngine("setSeed()");
  tEngine->setSeed(seed, luxury);
}

void ThreadForwardingEngine::setSeeds(const long* seeds, int luxury) {
  if (tEngine == nullptr) return NoEngine("setSeeds()");
  tEngine->setSeeds(seeds, luxury);
}

void ThreadForwardingEngine::saveStatus(const char filename[]) const {
  if (tEngine == nullptr) return NoEngine("saveStatus()");
  tEngine->saveStatus(filename);
}

void ThreadForwardingEngine::restoreStatus(const char filename[]) {
  if (tEngine == nullptr) return NoEngine("restoreStatus()");
  tEngine->restoreStatus(filename);
}

void ThreadForwardingEngine::showStatus() const {
  if (tEngine == nullptr) return NoEngine("showStatus()");
  tEngine->showStatus();
}

std::string ThreadForwardingEngine::name() const {
  return tEngine != nullptr ? tEngine->name() : "QnThreadEngines";
}

std::ostream& ThreadForwardingEngine::put(std::ostream& os) const {
  if (tEngine == nullptr) {
    NoEngine("put()");
    os.setstate(std::ios::failbit);
    return os;
  }
  return tEngine->put(os);
}

std::istream& ThreadForwardingEngine::get(std::istream& is) {
  if (tEngine == nullptr) {
    NoEngine("get()");
    is.setstate(std::ios::failbit);
    return is;
  }
  return tEngine->get(is);
}

std::istream& ThreadForwardingEngine::getState(std::istream& is) {
  if (tEngine == nullptr) {
    NoEngine("getState()");
    is.setstate(std::ios::failbit);
    return is;
  }
  return tEngine->getState(is);
}

std::vector<unsigned long> ThreadForwardingEngine::put() const {
  if (tEngine == nullptr) {
    NoEngine("put()");
    return {};
  }
  return tEngine->put();
}

bool ThreadForwardingEngine::get(const std::vector<unsigned long>& v) {
  if (tEngine == nullptr) {
    NoEngine("get()");
    return false;
  }
  return tEngine->get(v);
}

bool ThreadForwardingEngine::getState(const std::vector<unsigned long>& v) {
  if (tEngine == nullptr) {
    NoEngine("getState()");
    return false;
  }
  return tEngine->getState(v);
}
