#pragma once
// ItemSink takes the items of a parse's outermost arrays (arrays inside no
// other array) one at a time, each as soon as it is complete, so that a
// reader turning them into something else (R values, counts) never holds the
// whole tree. Such an array stays in the tree, left empty by the parser; the
// sink answers for what became of its items. The parser holds no item after
// handing it over, and the array node lives at least until close().

#include <cstdint>
#include <memory>

#include "parser/node.h"

namespace wrenfold {

class ItemSink {
 public:
  virtual ~ItemSink() = default;

  // Whether table rows must be built. A sink that only counts says no: the
  // parser then checks each row as it would (errors and all) and reports the
  // rows through rows() instead of item().
  virtual bool wants_rows() const { return true; }
  // An outermost array opens. Arrays do not nest here: the next call is
  // item(), rows() or this array's close().
  virtual void open(const std::shared_ptr<Node>& array) = 0;
  virtual void item(std::shared_ptr<Node> item) = 0;
  // `count` rows that were not built: each an object whose values are
  // primitives or, nested in it, `objects_each - 1` more such objects.
  virtual void rows(std::uint64_t count, std::uint64_t objects_each) {
    (void)count;
    (void)objects_each;
  }
  // The array is complete: nothing more comes for it.
  virtual void close() = 0;
};

}  // namespace wrenfold
