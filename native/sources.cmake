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
)
