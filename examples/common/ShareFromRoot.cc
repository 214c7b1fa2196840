/*
 * Sends the text rank 0 writes to the other ranks, which read it inside Together so that one
 * failed read reaches every rank.
 */
#include "ShareFromRoot.hh"

#include "Ranks.hh"

namespace qnexample {

void ShareFromRoot(Ranks& ranks, const std::function<std::string()>& write,
                   const std::function<void(const std::string&)>& read) {
  const std::string received =
      ranks.Broadcast(ranks.IsRoot() ? write() : std::string());
  ranks.Together([&] {
    if (!ranks.IsRoot()) read(received);
  });
}

}  // namespace qnexample
