#ifndef QNTHREADENGINES_HH
#define QNTHREADENGINES_HH

/// \file
/// One random engine per thread behind CLHEP's process-wide engine.

#include <memory>

namespace CLHEP {
class HepRandomEngine;
}

/// Installs, for its own lifetime, a process-wide CLHEP engine that hands
/// every draw to the engine the calling thread has set for itself, so code
/// that fetches CLHEP's engine at each draw (the library's algorithms do)
/// draws from the thread's own stream. The engine in place before is put
/// back when the object is destroyed.
///
/// A draw costs a thread-local read more than a call of the thread's engine:
/// no lock, no atomic. A thread that has set no engine gets a report
/// (origin "QnThreadEngines::Error()", code "GeomBias0002", QnFatalError)
/// at each draw, and 0.5: no other thread's stream is drawn from.
///
///     QnThreadEngines engines;                 // once, before the threads
///     // on each thread:
///     QnHistoryEngine engine;
///     QnThreadEngines::SetThreadEngine(&engine);
///     ...                                      // draws reach `engine`
///     QnThreadEngines::SetThreadEngine(nullptr);
///
/// Build and destroy it while no other thread draws; the engines each thread
/// sets must outlive their use.
class QnThreadEngines {
 public:
  /// Installs the forwarding engine as CLHEP's process-wide engine.
  QnThreadEngines();
  /// Puts back the process-wide engine found at construction.
  ~QnThreadEngines();
  QnThreadEngines(const QnThreadEngines&) = delete;
  QnThreadEngines& operator=(const QnThreadEngines&) = delete;

  /// Makes `engine` the calling thread's engine (null: none). It is not
  /// owned.
  static void SetThreadEngine(CLHEP::HepRandomEngine* engine);
  /// The calling thread's engine, or null.
  static CLHEP::HepRandomEngine* GetThreadEngine();

 private:
  std::unique_ptr<CLHEP::HepRandomEngine> fForwarder;
  CLHEP::HepRandomEngine* fPrevious;
};

#endif
