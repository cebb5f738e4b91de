#' The TOON layouts wrenfold reads and writes
#'
#' @description
#' wrenfold knows two layouts of TOON text.
#'
#' * **standard**: the public format TOON 4.0, the default of every writer:
#'   strings quoted only where they must be, the shortest numbers that read
#'   back exactly, inline arrays (`tags[3]: a,b,c`), tables under their key
#'   (`users[2]{id,name}:`), keyed tables, nested field groups, `,` `\t` or
#'   `|` as delimiters.
#' * **native**: the package's own layout, what its first releases wrote.
#'   Strings are always quoted, doubles carry 17 significant digits (`5.1` is
#'   `5.0999999999999996`) so that they read back exactly, vectors are `[n]:`
#'   lists of `- ` items, data frames `[n]{names}:` tables whose cells are
#'   separated by `", "`.
#'
#' Every writer ([to_toon()], [write_toon()], [write_toon_df()],
#' [toon_stream_writer()], and the `to` of [format_toon()]) takes
#' `format = getOption("wrenfold.format", "standard")`:
#' `options(wrenfold.format = "native")` brings the native layout back
#' everywhere.
#'
#' Files and connections written by [write_toon()], [write_toon_df()] and the
#' stream writer end with a line feed, as text files do; the strings
#' [to_toon()] returns in TOON 4.0 have none (TOON 4.0's §12).
#'
#' Every reader takes `format = c("auto", "native", "standard")`.
#'
#' @section How "auto" decides:
#' A document that shows one of the forms below, which only the native
#' writer produces, is read by the native rules. Every other document is
#' read by TOON 4.0's rules; when it breaks them, TOON 4.0's error is raised
#' with its line and column (with `strict = FALSE`, TOON 4.0's lenient
#' readings apply, each with a warning). A document is never read by the
#' native rules because it broke TOON 4.0's. Where a document means the same
#' under both, it makes no difference which reads it.
#'
#' | native form | example | what the native writer writes so |
#' |---|---|---|
#' | a count header as a key's value | `tags: [2]:`, `df: [0]{}:` | a character vector of length other than one, an empty vector or list, a frame without columns, under a key |
#' | a key line ending in `": "` whose next line is not one indentation step deeper | `df: ` then `[2]{a,b}:` at column 0; `k: ` then nothing below it | vectors, lists, frames and factors under a key (their header at column 0 or at the key's column); an empty named list; nesting written with another `indent` |
#' | a twelve-digit count on the first line | `[000000000042]{id,value}:` | the stream writer |
#' | a list item whose key is indented after `"- "` | `-   name: "x"` | a named list as a list item |
#' | a blank line after the items of a `- [N]:` item | `- [2]:` and its items, then an empty line | vectors, lists and frames as list items |
#' | a list item `"- "` with nothing after it | `- ` | an empty named list as a list item |
#' | rows or items two or more indentation steps below a count header on the first line | `[2]{a}:` then `    1` | a table or vector written with `indent = 4` or more |
#' | `[0]{}:` on the first line | | a data frame without columns |
#' | a table on the first line whose first row is the native writer's: two or more cells joined by `", "`, each `null`, `true`, `false`, a whole number, a double as `"\%.17g"` spells it, or a quoted string | `1, "Ada", 0.10000000000000001` | [write_toon_df()], and [to_toon()] of a data frame |
#'
#' TOON 4.0 writers write none of these (no trailing spaces, keys quoted
#' where they hold brackets, canonical numbers); the native writer quotes
#' keys holding `[`, `]`, `{` or `}`, so that `key[N]:` is never its text.
#'
#' Every reader decides the same way: [from_toon()], [read_toon()],
#' [validate_toon()] (whose answer agrees with `from_toon()`'s under the same
#' arguments), [toon_info()] and [format_toon()] over the whole document,
#' reading it once (a native form ends the TOON 4.0 reading where it shows,
#' nearly always on the first lines); [read_toon_df()], [from_toon_df()]
#' and [toon_stream_rows()] over the lines up to the table's first row,
#' before any row is stored; [toon_peek()] over the lines it previews.
#'
#' Everything the native writer of this or an earlier release wrote reads
#' under `"auto"` exactly as under `"native"`, with these exceptions:
#' * a key holding brackets, which earlier releases wrote bare (`a[1]: 5`),
#'   reads as the TOON 4.0 header it looks like (`a = 5L`) unless the
#'   document shows a native form; `format = "native"` reads it as before;
#' * where the two layouts map the same data to R differently and the text
#'   shows no native form: an empty document (the native writer's empty
#'   named list) is an empty named list, not `NULL`; a table of one column
#'   on the first line (whose text is also TOON 4.0's) a data frame, not a
#'   list of records; an array of nothing but `null` items on the first line
#'   a logical vector of `NA`, not a list of `NULL`; list items of whole
#'   numbers and decimals together (an R list of integers and doubles) a
#'   double vector, as TOON 4.0 reads numbers as one kind, not a list;
#' * repeated keys (an R list with repeated names), which TOON 4.0 refuses
#'   in strict mode unless the document shows a native form;
#' * nesting, tables or vectors written with an odd `indent` (1, 3, ...) in
#'   a document without another native form, which TOON 4.0 refuses as
#'   indentation that is not a multiple of `indent`.
#'
#' For all of these, `format = "native"` reads as the native writer meant.
#'
#' @section Where the two layouts disagree:
#' The same text can mean different things. What each layout makes of it,
#' and what `"auto"` does, for a document that shows no native form unless
#' said:
#'
#' | text | native | TOON 4.0 | auto |
#' |---|---|---|---|
#' | `a: 007` | integer 7 | string `"007"` | string `"007"` |
#' | `a: .5`, `a: 1.` | double 0.5, 1 | strings | strings |
#' | `a: nan`, `a: Infinity` | strings (NaN, Inf with `strict = FALSE`) | strings | strings |
#' | `a: 1 # note` | 1 (a trailing comment) | string `"1 # note"` | string `"1 # note"` |
#' | `// note` on a line among others | a comment | a line without a colon: an error | the error |
#' | `key: []` | string `"[]"` | empty array | empty array |
#' | `key:` with nothing below | `NULL` | empty named list | empty named list (`key: `, with the native writer's space, is a native form: `NULL`) |
#' | an empty document | `NULL` | empty named list | empty named list |
#' | `tags[3]: a,b,c` | key `tags[3]`, string `"a,b,c"` | key `tags`, `c("a", "b", "c")` | as TOON 4.0 |
#' | `tags[3]: a,b` | key `tags[3]`, string `"a,b"` | an error: 3 declared, 2 found | the error |
#' | `ids[1]: 5` | key `ids[1]`, 5 | key `ids`, 5 | as TOON 4.0 |
#' | `- a: 1` followed by `b: 2` at the hyphen's column | one object `{a, b}` | an error | the error (the native writer indents `a` further: `-   a: 1`, a native form) |
#' | a repeated key | the last value wins and moves to the end, with a warning | an error (strict), or the last value wins in the first place | as the layout chosen |
#' | `"a\qb"` (an unknown escape) | the text as written, quotes included | an error (strict) | as the layout chosen |
#' | a first-line table with rows `1, "x"` | a list of records | a data frame | native (a native form) |
#' | a first-line table of one column | a list of records | a data frame | a data frame |
#' | `-0.0` | negative zero | negative zero (`-0` is the integer 0) | negative zero |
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
#' Whatever wrenfold writes, it reads back. Through TOON 4.0 (the default),
#' `from_toon(to_toon(x))` is `x` as the JSON data model holds it: `NULL`, a
#' missing scalar and non-finite numbers come back `NULL` (`NA` inside a
#' vector), whole doubles as integers, factors as character, dates and
#' date-times as their ISO 8601 texts, empty vectors as `list()`, lists
#' whose items are all scalars of one type as atomic vectors, matrices as
#' lists of their rows, and names of atomic vectors are dropped.
#'
#' Through the native layout (`format = "native"` both ways), these drifts:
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
#' whole-number double columns as integers, columns of `NA` only as logical,
#' and row names dropped; `Date` and `POSIXct` columns come back as their
#' ISO 8601 texts from TOON 4.0 and as their numbers of days and seconds
#' from the native layout (ask for either with `col_types`). A frame whose
#' columns TOON 4.0 writes in a table (atomic columns, and data-frame
#' columns of them as nested field groups) comes back with each nested
#' column flattened (`geo.lat`, `geo.lon`); a frame with list or matrix
#' columns, written as list items, comes back with list columns (elements
#' as [from_toon()] reads them: `NULL` for `NULL` and `NA`, one value as a
#' length-one vector), matrix columns as list columns of their rows, and
#' data-frame columns as list columns of named lists (without rows, such a
#' frame is written `[]` and comes back without columns). A list column
#' whose elements are all single values (or `NULL`) is a column like any
#' other and comes back atomic. The native writers refuse (an encoder
#' error naming the column) a column a table cannot hold: a matrix, a list,
#' a data frame, a raw or complex vector, or a column shorter or longer than
#' the others; in the native layout only atomic columns round-trip.
#'
#' @section The stream writer's count:
#' [toon_stream_writer()] writes its table before it knows how many rows
#' there will be. In the native layout it writes the count as twelve digits,
#' `[000000000042]{id,value}:`, and writes the real count over them when the
#' writer is closed. TOON 4.0 has no padded counts, so with
#' `format = "standard"` the rows go to a temporary file beside the target,
#' and closing writes the header with its exact count and then the rows.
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
