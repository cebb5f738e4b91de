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
#' and row names dropped. The native writers refuse (an encoder error naming
#' the column) a column a table cannot hold: a matrix, a list, a data frame,
#' a raw or complex vector, or a column shorter or longer than the others;
#' TOON 4.0's `write_toon_df()` writes such a frame as [to_toon()] does. TOON 4.0 adds to these the
#' drifts of its mapping: whole doubles come back as integers, and empty
#' vectors as `list()`.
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
#' @section How files are written:
#' Every writer ([write_toon()], [write_toon_df()], [toon_stream_writer()],
#' either layout, plain or compressed) writes a file under a temporary name
#' in the target's directory, flushes it to the disk, and only then renames
#' it onto the target. Until then the old file stays as it was; when
#' anything fails on the way (a full disk, a write error, an R error, an
#' interrupt) the temporary file is removed and the old file is left byte
#' for byte. The error gives the system's reason ("No space left on
#' device") and is of class `wrenfold_io_error`.
#'
#' Putting the file in place keeps what the target is:
#' * a symbolic link is followed, and the file it leads to is replaced (the
#'   link stays a link);
#' * the new file keeps the old one's permission bits (and owner, where the
#'   process may keep it; where the group cannot be kept its bits are
#'   dropped), so a private file stays private; a new file gets the
#'   umask's default;
#' * a file the process may not write is refused ("Cannot open file for
#'   writing"), even where the directory would let it be renamed over;
#' * what is not a regular file is written straight: devices (`/dev/null`),
#'   FIFOs, terminals, and `/dev/stdout`, `/dev/stderr`, `/dev/fd/N`, which
#'   are written through the process's own descriptor.
#'
#' Temporary files are named after the target: `<name>.wrenfold-<pid>-<n>.tmp`
#' (the process id and a counter), for example
#' `data.toon.wrenfold-4242-1.tmp`. A stream writer has one (two when the
#' rows wait for a compressed or TOON 4.0 file) from open to `close()`. They
#' are removed whatever happens to the writing process, unless it is killed
#' outright (`kill -9`, a crash, the power going): files of that name are then
#' leftovers of an unfinished write, never complete data, and can be deleted.
#'
#' Files and connections that a writer writes end with a line feed, as text
#' files do; the strings [to_toon()] returns in the TOON 4.0 layout keep
#' TOON 4.0's end without one (§12).
#'
#' @name toon-formats
#' @aliases toon-formats
NULL
