#ifndef QNNEARBYFIND_HH
#define QNNEARBYFIND_HH

#include <cstdint>
#include <iterator>

#include "QnGeometryCell.hh"

// The stores' search for a cell from the position of their last lookup (an
// internal header, not installed). The functions are of internal linkage,
// so that each store calls or inlines its own copy instead of one shared
// through the PLT.

// Whether to look for `cell` next to the entry of `last`: a cell of another
// volume always, a cell of the same volume only with the next replica number
// up or down. A replica further away lies next to it only where the numbers
// between are not registered; it is left to the search, which finds the
// same position.
static inline bool QnMayNeighbour(const QnGeometryCell& last,
                                  const QnGeometryCell& cell) {
  if (&last.GetPhysicalVolume() != &cell.GetPhysicalVolume()) return true;
  // In 64 bits: INT_MIN and INT_MAX lie 2^32 - 1 apart.
  const std::int64_t step = static_cast<std::int64_t>(cell.GetReplicaNumber()) -
                            last.GetReplicaNumber();
  return step == 1 || step == -1;
}

// The map's search, out of line in one copy per store: the map's own
// out-of-line copy of find would be a default-visibility instantiation,
// called through the PLT.
template <class Map>
[[gnu::noinline]] static typename Map::const_iterator QnFind(
    const Map& map, const QnGeometryCell& cell) {
  return map.find(cell);
}

// The neighbour of the remembered entry on the cell's side (only that one
// can hold it), if it holds the cell; else the search.
template <class Map>
[[gnu::noinline]] static typename Map::const_iterator QnNeighbourOrFind(
    const Map& map, typename Map::const_iterator remembered,
    const QnGeometryCell& cell) {
  if (map.key_comp()(remembered->first, cell)) {
    const auto next = std::next(remembered);
    if (next != map.end() && next->first == cell) return next;
  } else if (remembered != map.begin()) {
    const auto previous = std::prev(remembered);
    if (previous->first == cell) return previous;
  }
  return QnFind(map, cell);
}

// The remembered entry, then its neighbour on the cell's side (the entry
// after it or the one before it): a particle crossing into a neighbouring
// cell asks for one of these, and finds it without a search. Otherwise, or
// when the position is the end (the cell may have been inserted since), a
// full search. Keys are unique and never removed, so the result is exactly
// the position the search gives. Inline up to the neighbours and the
// search, so that a repeat costs one test, and a lookup in random order one
// more before its search.
template <class Map>
[[gnu::always_inline]] inline static typename Map::const_iterator QnNearbyFind(
    const Map& map, typename Map::const_iterator remembered,
    const QnGeometryCell& cell) {
  if (remembered != map.end()) {
    if (remembered->first == cell) return remembered;
    if (QnMayNeighbour(remembered->first, cell)) {
      return QnNeighbourOrFind(map, remembered, cell);
    }
  }
  return QnFind(map, cell);
}

#endif
