#' The TOON layouts wrenfold reads and writes
#'
#' @description
#' wrenfold knows two layouts of TOON text.
#'
#' * **native**: the package's own layout, the default of every writer. Strings
#'   are always quoted, doubles carry 17 significant digits (`5.1` is
#'   `5.0999999999999996`) so that they read back exactly, vectors are `[n]:`
#'   lists of `- ` items, data frames `[n]{names}:` tables whose cells are
#'   separated by `", "`.
#' * **standard**: the public format TOON 4.0: strings quoted only where they
#'   must be, the shortest numbers that read back exactly, inline arrays
#'   (`tags[3]: a,b,c`), tables under their key (`users[2]{id,name}:`), keyed
#'   tables, nested field groups, `,` `\t` or `|` as delimiters. Write it with
#'   `format = "standard"` or `options(wrenfold.format = "standard")`.
#'
#' Every reader takes `format = c("auto", "native", "standard")`. `"auto"`
#' reads every document the native writer can produce exactly as `"native"`
#' does, and every other valid TOON 4.0 document exactly as `"standard"`
#' does: a document counts as TOON 4.0 when it is valid TOON 4.0 in strict
#' mode and shows something the native writer never writes (an unquoted
#' string, an inline array, `[]`, a keyed header such as `users[2]{...}:`, a
#' delimiter mark, a keyed table, nested fields, a comment line, a number
#' spelled as the native writer never spells one). Anything else, such as
#' hand-written text, is read by the native rules. The data-frame readers
#' decide table by table (see [read_toon_df()]).
#'
#' @section Where the two layouts disagree:
#' The same text can mean different things. What each layout makes of it,
#' and what `"auto"` does:
#'
#' | text | native | TOON 4.0 | auto |
#' |---|---|---|---|
#' | `a: 007` | integer 7 | string `"007"` | native, unless the document shows TOON 4.0 writing |
#' | `a: .5`, `a: 1.` | double 0.5, 1 | strings | as above |
#' | `a: nan`, `a: Infinity` | strings (NaN, Inf with `strict = FALSE`) | strings | as above |
#' | `a: 1 # note` | 1 (a trailing comment) | string `"1 # note"` | native (TOON 4.0 writing shows in the unquoted string) |
#' | `// note` on its own line | a comment | a string | as above |
#' | `key: []` | string `"[]"` | empty array | TOON 4.0 |
#' | `key:` with nothing below | `NULL` | empty named list | native |
#' | an empty document | `NULL` | empty named list | native |
#' | `tags[3]: a,b,c` | key `tags[3]`, string `"a,b,c"` | key `tags`, `c("a", "b", "c")` | TOON 4.0 |
#' | `ids[1]: 5` | key `ids[1]`, 5 | key `ids`, a one-element array | native: the native writer writes a key holding brackets so |
#' | `- a: 1` with `b: 2` on the next line at the dash's column | one object `{a, b}` | `{a}`, then an error | native |
#' | a repeated key | the last value wins and moves to the end, with a warning | an error (strict), or the last value wins in the first place | as the layout chosen |
#' | `"a\qb"` (an unknown escape) | kept as written (`strict = FALSE`) | an error (strict) | as the layout chosen |
#'
#' @section From R to TOON 4.0 and back:
#' `to_toon(format = "standard")` maps R values to the JSON data model as
#' `jsonlite::toJSON(auto_unbox = TRUE, dataframe = "rows", na = "null")`
#' does (the table is in [to_toon()]); the TOON 4.0 readers map back as
#' `jsonlite::fromJSON()` does: objects are named lists in key order; with
#' `simplify = TRUE` arrays of one primitive kind are atomic vectors
#' (integers when every number is written as an integer, doubles as soon as
#' one is not, `NA` for null; strings and numbers together stay a list),
#' arrays of objects are data frames (the union of their keys, missing
#' values `NA`; nested field groups and object columns become data-frame
#' columns), keyed tables are named lists of records; with `simplify =
#' FALSE` every array is a list. Numbers beyond a double's range (`1e400`)
#' are kept as strings holding their digits, so nothing is lost; integers
#' beyond 2^53 come back as the nearest double.
#'
#' @section What round-trips:
#' Whatever wrenfold writes, it reads back: `from_toon(to_toon(x))` equals
#' `x` up to these drifts of the native layout:
#' * a missing scalar (`NA` of length one), an empty named list and `NULL`
#'   come back `NULL`; an empty vector comes back `list()`;
#' * a list whose items are all scalars of one type (missing ones allowed)
#'   comes back as an atomic vector, and names of atomic vectors are dropped;
#' * factors come back as their level strings, dates and date-times as their
#'   ISO 8601 texts;
#' * a data frame inside a value comes back as a list of row records (read a
#'   table with [read_toon_df()] for a data frame), and in table cells whole
#'   doubles come back as integers, dates and date-times as their numbers;
#' * `to_toon(pretty = FALSE)` writes a compact form for reading by people
#'   and models, which does not read back; nor does nesting written with
#'   `indent = 0`.
#'
#' Through `write_toon_df()` and [read_toon_df()] (or the stream writer and
#' [toon_stream_rows()]), a data frame comes back with factors as character,
#' `Date` and `POSIXct` columns as numbers (ask for them with `col_types`),
#' whole-number double columns as integers, columns of `NA` only as logical,
#' and row names dropped. TOON 4.0 adds to these the drifts of its mapping:
#' whole doubles come back as integers, and empty vectors as `list()`. A
#' frame whose columns TOON 4.0 writes in a table (atomic columns, and
#' data-frame columns of them as nested field groups) comes back with each
#' nested column flattened (`geo.lat`, `geo.lon`); a frame with list or
#' matrix columns, written as list items, comes back with list columns
#' (elements as [from_toon()] reads them: `NULL` for `NULL` and `NA`, one
#' value as a length-one vector), matrix columns as list columns of their
#' rows, and data-frame columns as list columns of named lists (without
#' rows, such a frame is written `[]` and comes back without columns). A
#' list column whose elements are all single values (or `NULL`) is a column
#' like any other and comes back atomic. In the native layout only atomic columns
#' round-trip.
#'
#' @section The stream writer's count:
#' [toon_stream_writer()] writes its table before it knows how many rows
#' there will be. In the native layout it writes the count as twelve digits,
#' `[000000000042]{id,value}:`, and writes the real count over them when the
#' writer is closed: the file stays valid native TOON at every step and is
#' never copied. TOON 4.0 has no padded counts, so with `format = "standard"`
#' the rows go to a temporary file beside the target, and closing writes the
#' header with its exact count and then the rows.
#'
#' @name toon-formats
#' @aliases toon-formats
NULL
