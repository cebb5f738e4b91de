#' Read a tabular TOON array into a data frame
#'
#' `read_toon_df()` reads a file and `from_toon_df()` text; both read one
#' array of objects into a data frame: a table, straight into its columns
#' without building nested R values, or a TOON 4.0 list of objects (see
#' "Lists of objects"). Two layouts of tables are read: TOON 4.0's
#' (`format = "standard"`, as [write_toon_df()] writes by default:
#' `[2]{id,name}:` and rows such as `1,Ada`) and the package's own
#' (`format = "native"`: a header `[N]{a,b}:` and rows such as
#' `1, "x", 0.5`); `format = "auto"`, the default, decides per table (see
#' below). Whatever [write_toon_df()] writes, list columns included, reads
#' back.
#'
#' Column types are inferred from the cells: `null` is `NA`, `true`/`false`
#' logical, whole numbers in R's integer range integer, other numbers
#' double, anything else character (unquoted strings included); a column
#' takes the widest type among its cells, and a cell read as a number in a
#' column that ends up character keeps its text as written. What counts as
#' a number differs: the native layout reads `05`, `.5`, `nan` and `inf` as
#' numbers, TOON 4.0 as strings (its number grammar has no leading zeros,
#' no bare fraction and no words), and TOON 4.0 trims only spaces around
#' cells.
#'
#' @section Native tables:
#' The first line starting `[N]{` is the table (or, with `key`, the first
#' after the line `key:`, or on it). Every non-blank, non-comment line after
#' the header is a row until a line at or left of the owning key, or a key
#' line at or left of the header. Rows with more cells than the header add
#' columns named `V` and their position (unless `ragged_rows = "error"`);
#' rows with fewer are padded with `NA`.
#'
#' @section TOON 4.0 tables:
#' The table is the first header with a field list: `[N]{...}:` as the
#' document's first line, or `key[N]{...}:` at any depth (after a list
#' item's `- ` too); with `key`, the first header whose key (quoted or not)
#' is `key`. Headers may declare a tab or pipe delimiter (`[N|]{a|b}:`),
#' which splits the rows; nested field groups (`{id,geo{lat,lon}}`) give
#' one column per leaf, named by the path joined with `"."` (`geo.lat`,
#' `geo.lon`); keyed tables (`users[N:]{age,city}:` with rows
#' `alice: 30,Paris`) give a first column of the entry keys, named `".key"`
#' (`".key.1"`, `".key.2"`, ... when a field already has that name), always
#' character. Rows are the lines one indentation level (`indent` spaces)
#' below the header; a line with a colon before the first delimiter ends
#' them (in keyed tables every line with a colon is an entry row), and so
#' does a line less indented. Full-line `#` comments are skipped
#' (`allow_comments` does not apply).
#'
#' With `strict = TRUE`, every TOON 4.0 error that concerns the table is an
#' error naming its line and column, whatever `ragged_rows` and
#' `n_mismatch` say: a row or entry count other than the declared one, a
#' row of another width, an invalid escape or unterminated string, a
#' malformed header, tabs in the indentation or indentation not a multiple
#' of `indent`, blank lines between rows, lines indented deeper than the
#' rows, an entry row without a colon or with a repeated key, a repeated
#' field name, lines after a table that is the whole document, and invalid
#' UTF-8. With `strict = FALSE`, `n_mismatch` and `ragged_rows` apply as in
#' the native layout, blank and over-indented lines are skipped, a tab
#' counts as one level, repeated field names keep the last cell (at the
#' first name's place) and repeated entry keys stay separate rows.
#'
#' @section Lists of objects:
#' TOON 4.0 writes an array of objects that cannot share one header (a
#' data frame with a list column, objects with different keys) as list
#' items: `key[N]:` (or `[N]:` as the document's first line, or
#' `- key[N]:` in a list item) followed by items `- a: 1` one level down.
#' The first such array whose first item is an object is read (with `key`,
#' the first whose key is `key`), in document order with the tables: a
#' column per field, in the order the fields are first met. A field whose
#' values are all primitives is a typed column, inferred as a table's
#' cells are (strings stay character; a number in a column that turns
#' character keeps its TOON 4.0 spelling); a field holding an array or an
#' object in any item is a list column whose elements are the values as
#' [from_toon()] reads them (`NULL` where the item lacks the field or holds
#' `null`); elsewhere a missing field is `NA`. Every item must be an object.
#' An empty array where the frame is wanted from it (`[]` or `[0]:` as the
#' whole document, as TOON 4.0 writes a frame without rows but with list
#' columns; `key: []` or `key[0]:` named by `key`) is a frame without rows
#' or columns; elsewhere empty arrays are passed over.
#' The items are read with the TOON 4.0 rules of [from_toon()]
#' (`strict`, `indent`), and the rest of the document is not read. `n_max`,
#' `skip`, `col_types` and `col_select` count items and fields (positions
#' in the order fields are first met; with types or positions not matching
#' the fields, the error comes after the last item); `col_types` cannot type
#' a field that holds arrays or objects. `ragged_rows` does not apply;
#' `max_extra_cols` bounds the fields after the first item's, and with its
#' default `Inf`, items whose ever new fields would make a frame of more
#' than 64 cells per value read (past about four million cells) are
#' refused. With `format = "auto"` an item must start with exactly one
#' space after its hyphen, as TOON 4.0 writes it; `format = "native"`
#' reads tables only.
#'
#' @section The "auto" rule:
#' A table is read natively when the lines up to its first row show a form
#' only the package's native writer produces (the list is in
#' [toon-formats]): for a table under a key, `key: ` with its trailing space
#' followed by the header at the key's column or at column 0; for a table on
#' the first line, the stream writer's twelve-digit count
#' (`[000000000042]`), rows two or more indentation steps below the header,
#' or a first row written as the native writer writes rows (two or more
#' cells joined by `", "`, each `null`, `true`, `false`, a whole number, a
#' double spelled as `"\%.17g"` spells it or a quoted string). Every other
#' table is read by TOON 4.0's rules, and its TOON 4.0 errors are raised
#' (with `strict = FALSE`, its lenient readings apply): nothing is read
#' natively because it broke TOON 4.0. The decision is made before the first
#' row is stored, so connections and [toon_stream_rows()] decide alike.
#'
#' @section Column types:
#' `col_types` is `NULL` (infer every column), a named character vector of
#' types by column name (`c(id = "integer", day = "Date")`), or a single
#' string of one letter per column, in order (the key column of a keyed
#' table included): `c` character, `i` integer, `d` or `n` double, `l`
#' logical, `f` factor, `D` Date, `T` POSIXct, `?` inferred, `_` or `-`
#' left out. Types by name are `"logical"`, `"integer"`, `"double"`,
#' `"character"` (starting types: cells that do not fit still widen the
#' column), `"factor"`, `"Date"`, `"POSIXct"` and `"skip"`; names that
#' match no column give one warning naming them. A factor's levels are its
#' distinct values in order of appearance. A Date column accepts
#' `"YYYY-MM-DD"` and numbers of days since 1970-01-01 (as the native writers
#' write a Date); a POSIXct column accepts numbers of seconds since
#' 1970-01-01 UTC (as the native writers write a POSIXct) and ISO 8601 date-times
#' `"YYYY-MM-DD"`, `"YYYY-MM-DDTHH:MM"` (or a space for `T`), with optional
#' seconds, fractional seconds, and `"Z"` or an offset `+HH:MM`, `+HHMM`,
#' `+HH`; a time without offset is read in `tz`. Other non-empty texts
#' become `NA` with one warning per column; empty cells are `NA`.
#'
#' @inheritParams from_toon
#' @param x TOON text: one string, a character vector of lines (joined with
#'   line feeds), or a raw vector of its bytes.
#' @param key `NULL` to read the first table of the document, or the key of
#'   the table (native: `key:` followed by the table; TOON 4.0:
#'   `key[N]{...}:`).
#' @param col_types `NULL`, a named character vector of column types by
#'   name, or a string of one letter per column; see "Column types".
#' @param ragged_rows `"expand_warn"` to expand and pad ragged rows with a
#'   warning, or `"error"` to refuse any row whose width differs from the
#'   header's.
#' @param n_mismatch `"warn"` or `"error"` when the declared row count
#'   differs from the rows read.
#' @param max_extra_cols Most columns that ragged rows may add in total,
#'   `0` to refuse any. The default, `Inf`, sets no fixed number but keeps
#'   the table in proportion to its input: once ragged rows (short rows
#'   padded, or wide rows that widen every row before them) have made up
#'   more than 1,048,576 `NA` cells, they may make up at most 64 for each
#'   cell read, so that a small file cannot ask for a huge frame. A finite
#'   value lifts that bound: ask for the columns you expect (for example
#'   `max_extra_cols = 1e6`).
#' @param strict Native: refuse tab characters in the indentation of rows.
#'   TOON 4.0: refuse every error of the format that concerns the table.
#'   Both: refuse text that no R string can hold and a table whose stream
#'   writer never filled in its count (the padded `[000000000000]` followed
#'   by rows); with `FALSE` the text is repaired and the rows present are
#'   read, with a warning.
#' @param allow_comments Native only: skip lines starting with `#` or `//`
#'   and cut trailing `#` comments outside quotes.
#' @param allow_duplicate_keys Accepted for symmetry with `from_toon()`; the
#'   tabular reader does not look at it.
#' @param warn Raise warnings for count mismatches and ragged rows.
#' @param n_max Most rows to read; the input is read no further than the
#'   last of them, and the declared count is then not checked. `Inf` (the
#'   default) or `-1` reads every row.
#' @param skip Rows to skip after the header: they are read and checked
#'   (their width, TOON 4.0's structure) but not kept. `n_max` counts the
#'   rows after them.
#' @param col_select `NULL` for every column, or the columns to keep, in
#'   the order given: a character vector of names or a numeric vector of
#'   positions (the key column of a keyed table is the first). Columns left
#'   out are split but never converted; unknown names are an error.
#'   Columns added by ragged rows are not kept when `col_select` names
#'   columns to keep. As in readr, columns are left out instead with
#'   negative positions (`-1`, `c(-1, -3)`) or with names after a minus
#'   sign (`-name`, `-"a b"`, `c(-id, -name)`: such names are not
#'   evaluated; leave out a position held in a variable with `-(k)`); the
#'   others keep their order. Keeping and leaving out in one call is an
#'   error.
#' @param na Texts that stand for a missing value, as readr's `na` (for
#'   example `c("", "NA")`): an unquoted text cell equal to one of them
#'   (an empty cell, a bare `NA`) is `NA`, and does not make its column
#'   character. Quoted cells are strings whatever they hold (readr's
#'   `quoted_na = FALSE`): the empty string, which the writers quote, stays
#'   a string, and so does every string of a native file; TOON 4.0 writes a
#'   string `NA` bare, and `na = "NA"` reads it as `NA`. Cells that read as
#'   numbers or booleans are never `NA` by `na`; `null` always is. The
#'   default, `character()`, takes no text for `NA`, so that everything the
#'   package writes reads back as written.
#' @param tz Time zone of `"POSIXct"` columns, and of the times without
#'   offset they read.
#' @param indent Spaces per indentation level of TOON 4.0 text.
#' @param format `"auto"`, `"native"` or `"standard"` (TOON 4.0); see the
#'   sections above.
#' @return A data frame with one column per field (then any added `V`
#'   columns) and one row per row line or list item.
#' @seealso [toon_stream_rows()] to read large files in batches;
#'   [toon-formats] for the two layouts.
#' @examples
#' df <- from_toon_df("[2]{id,name}:\n  1, \"a\"\n  2, \"b\"")
#' str(df)
#' from_toon_df("users[2]{id,name}:\n  1,Alice\n  2,Bob")
#' from_toon_df("users[2:|]{age|city}:\n  ada: 36|London\n  bob: 41|Paris")
#' from_toon_df("[2]{id,geo{lat,lon}}:\n  1,48.9,2.35\n  2,51.5,-0.13")
#' f <- tempfile(fileext = ".toon")
#' writeLines(c("users[3]{id,day}:", "  1,2024-01-02", "  2,null", "  3,2024-03-04"), f)
#' read_toon_df(f, key = "users", col_types = c(day = "Date"), n_max = 2)
#' read_toon_df(f, key = "users", col_select = -id)
#' # A data frame with a list column is written as list items, and comes back.
#' df <- data.frame(id = 1:2)
#' df$tags <- list(c("a", "b"), "c")
#' write_toon_df(df, f, format = "standard")
#' str(read_toon_df(f, format = "standard"))
#' from_toon_df("[3]{id,city}:\n  1,Oslo\n  2,NA\n  3,\"NA\"", na = "NA")
#' unlink(f)
#' @export
read_toon_df <- function(file, key = NULL, col_types = NULL,
                         ragged_rows = c("expand_warn", "error"), n_mismatch = c("warn", "error"),
                         max_extra_cols = Inf, strict = TRUE, allow_comments = TRUE,
                         allow_duplicate_keys = TRUE, warn = TRUE, n_max = Inf, skip = 0,
                         col_select = NULL, na = character(), tz = "UTC", indent = 2L,
                         progress = interactive() && isTRUE(getOption("wrenfold.show_progress", TRUE)),
                         format = c("auto", "native", "standard")) {
  file <- check_input(file)
  col_select <- col_select_arg(substitute(col_select), function() col_select)
  options <- table_options(key, col_types, ragged_rows, n_mismatch, max_extra_cols, strict,
                           allow_comments, allow_duplicate_keys, warn, n_max, skip, col_select,
                           na, indent, format)
  tz <- check_string(tz)
  input <- prepare_io(file)
  on.exit(release(input), add = TRUE)
  p <- progress_start(check_progress(progress), "Reading", input_size(input))
  on.exit(progress_done(p), add = TRUE)
  options$progress_tick <- progress_ticker(p)
  # Called here, not inside another call, so that the routine's warnings
  # name the user's call.
  df <- .Call(C_read_table, input$value, FALSE, options)
  finish_frame(df, tz)
}

#' @rdname read_toon_df
#' @export
from_toon_df <- function(x, key = NULL, col_types = NULL,
                         ragged_rows = c("expand_warn", "error"), n_mismatch = c("warn", "error"),
                         max_extra_cols = Inf, strict = TRUE, allow_comments = TRUE,
                         allow_duplicate_keys = TRUE, warn = TRUE, n_max = Inf, skip = 0,
                         col_select = NULL, na = character(), tz = "UTC", indent = 2L,
                         format = c("auto", "native", "standard")) {
  warn_if_path(x, "read_toon_df")
  text <- check_document(x)
  col_select <- col_select_arg(substitute(col_select), function() col_select)
  options <- table_options(key, col_types, ragged_rows, n_mismatch, max_extra_cols, strict,
                           allow_comments, allow_duplicate_keys, warn, n_max, skip, col_select,
                           na, indent, format)
  tz <- check_string(tz)
  df <- .Call(C_read_table, text, TRUE, options)
  finish_frame(df, tz)
}

# The options record of C_read_table and C_stream_table: every argument
# that the data-frame readers and the row streamer share, checked.
table_options <- function(key, col_types, ragged_rows, n_mismatch, max_extra_cols, strict,
                          allow_comments, allow_duplicate_keys, warn, n_max, skip, col_select,
                          na, indent, format) {
  if (!is.null(key)) check_string(key)
  types <- check_col_types(col_types)
  indent <- check_whole(indent, min = 0)
  if (indent < 1L) abort_argument("`indent` must be at least 1, not 0")
  check_flag(allow_duplicate_keys)
  list(
    key = key,
    col_types = types$by_name,
    col_positions = types$by_position,
    col_select = col_select$keep,
    col_drop_names = col_select$drop_names,
    col_drop_positions = col_select$drop_positions,
    na = check_na(na),
    ragged_rows = check_choice(ragged_rows, c("expand_warn", "error"), "ragged_rows"),
    n_mismatch = check_choice(n_mismatch, c("warn", "error"), "n_mismatch"),
    max_extra_cols = check_number(max_extra_cols, min = 0),
    strict = check_flag(strict),
    allow_comments = check_flag(allow_comments),
    warn = check_flag(warn),
    n_max = check_n_max(n_max),
    skip = as.double(check_whole(skip, min = 0)),
    indent = indent,
    format = check_choice(format, c("auto", "native", "standard"), "format")
  )
}
