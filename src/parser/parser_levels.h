#pragma once
// The parser's per-level helpers, shared by its source files: each counts
// one open object or array for its lifetime and hands out the scratch of its
// level (kept by the parser across parses). Private to the parser.

#include <memory>

#include "parser/parser.h"

namespace wrenfold {

// Counts one open object for its lifetime and hands out the scratch of its
// level.
class Parser::ObjectLevel {
 public:
  explicit ObjectLevel(Parser& parser) : parser_(parser) {
    while (parser_.object_scratch_.size() <= parser_.objects_open_) {
      parser_.object_scratch_.push_back(std::make_unique<ObjectScratch>());
    }
    scratch_ = parser_.object_scratch_[parser_.objects_open_].get();
    ++parser_.objects_open_;
  }
  ~ObjectLevel() { --parser_.objects_open_; }
  ObjectLevel(const ObjectLevel&) = delete;
  ObjectLevel& operator=(const ObjectLevel&) = delete;
  ObjectScratch& scratch() { return *scratch_; }

 private:
  Parser& parser_;
  ObjectScratch* scratch_;
};

// The items of one array being read. An outermost array hands them to the
// parser's sink, if it has one; any other gathers them in the scratch of
// its level and gets them in one exactly sized vector at finish().
class Parser::ArrayItems {
 public:
  ArrayItems(Parser& parser, const std::shared_ptr<Node>& array) : parser_(parser), array_(array) {
    if (parser_.sink_ != nullptr && parser_.arrays_open_ == 0) {
      sink_ = parser_.sink_;
      sink_->open(array_);
    } else {
      while (parser_.item_scratch_.size() <= parser_.arrays_open_) {
        parser_.item_scratch_.push_back(std::make_unique<Items>());
      }
      items_ = parser_.item_scratch_[parser_.arrays_open_].get();
      items_->clear();
    }
    ++parser_.arrays_open_;
  }
  ~ArrayItems() { --parser_.arrays_open_; }
  ArrayItems(const ArrayItems&) = delete;
  ArrayItems& operator=(const ArrayItems&) = delete;

  void add(std::shared_ptr<Node> item) {
    ++count_;
    if (sink_ != nullptr) {
      sink_->item(std::move(item));
    } else {
      items_->push_back(std::move(item));
    }
  }
  // Whether rows may be counted without being built.
  bool rows_unbuilt() const { return sink_ != nullptr && !sink_->wants_rows(); }
  void add_unbuilt_row() {
    ++count_;
    ++unbuilt_;
  }
  // Whether rows go to the sink as their cells (see ItemSink::row).
  bool rows_as_cells() const { return sink_ != nullptr && sink_->wants_cells(); }
  void add_cells(const std::vector<std::string>& fields, const std::vector<RowCell>& cells) {
    ++count_;
    sink_->row(fields, cells);
  }
  std::uint64_t count() const { return count_; }

  void finish() {
    if (sink_ != nullptr) {
      if (unbuilt_ > 0) sink_->rows(unbuilt_, 1);
      sink_->close();
      return;
    }
    auto& out = array_->array_items;
    out.reserve(items_->size());
    for (auto& item : *items_) out.push_back(std::move(item));
    items_->clear();
  }

 private:
  Parser& parser_;
  const std::shared_ptr<Node>& array_;
  ItemSink* sink_ = nullptr;
  Items* items_ = nullptr;
  std::uint64_t count_ = 0;
  std::uint64_t unbuilt_ = 0;
};

}  // namespace wrenfold
