# The module's R-free sources: everything below src/ except src/boundary/,
# shared by the native tests and the fuzz harnesses. A glob, so that the list
# cannot drift from the tree (re-run cmake after adding a file).
file(GLOB CORE_SOURCES CONFIGURE_DEPENDS
  ${SRC}/core/*.cpp
  ${SRC}/parser/*.cpp
  ${SRC}/tabular/*.cpp
  ${SRC}/encoder/*.cpp
  ${SRC}/streaming/*.cpp
)
