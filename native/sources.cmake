# The module's sources that include no R header, shared by the native tests
# and the fuzz harnesses. Keep in step with src/Makevars.
set(CORE_SOURCES
  ${SRC}/parser/parse_error.cpp
  ${SRC}/parser/buffered_reader.cpp
  ${SRC}/parser/node.cpp
  ${SRC}/parser/lexer.cpp
  ${SRC}/parser/classify.cpp
  ${SRC}/parser/parser.cpp
  ${SRC}/parser/parse_array.cpp
  ${SRC}/parser/validate.cpp
  ${SRC}/parser/text.cpp
  ${SRC}/tabular/row_rules.cpp
  ${SRC}/tabular/col_builder.cpp
  ${SRC}/tabular/tabular_parser.cpp
  ${SRC}/streaming/row_streamer.cpp
  ${SRC}/streaming/stream_writer.cpp
  ${SRC}/streaming/item_streamer.cpp
)
