#' Convert an R value to TOON text
#'
#' Writes the public format TOON 4.0 (`format = "standard"`, the default) or
#' the package's own layout (`format = "native"`); `options(wrenfold.format =
#' "native")` makes the native layout every writer's default.
#'
#' @details
#' With `format = "standard"`, the public format TOON 4.0: the value is first
#' mapped to the JSON data model as below (following the conventions of
#' `jsonlite::toJSON(x, auto_unbox = TRUE, dataframe = "rows", na = "null")`),
#' then
#' written in TOON 4.0's canonical forms. Primitive arrays are written inline
#' (`tags[3]: a,b,c`), arrays of objects sharing their keys as tables
#' (`[2]{id,name}:` and one line per row, nested objects as field groups
#' such as `customer{name,country}`), named lists of two or more such objects
#' as keyed tables (`users[2:]{age,city}:`), anything else as `- ` list
#' items. Strings are quoted only where the format requires it; numbers are
#' the shortest text that reads back to the same double, without exponent
#' between 1e-6 and 1e21. The text has no trailing newline (TOON 4.0 §12);
#' files and connections written by [write_toon()] end with one. Text that
#' is not valid UTF-8 is refused with an encoder error
#' (`wrenfold_encode_error`) naming where it is (`$a$b[2]`, or a column and
#' row), since the package's own readers would refuse it.
#'
#' \tabular{ll}{
#'   \strong{R value} \tab \strong{TOON 4.0 (JSON model)} \cr
#'   `NULL` \tab `null` \cr
#'   `NA` of any type, `NaN`, `Inf`, `-Inf` \tab `null` \cr
#'   atomic vector of length one \tab its scalar: `true`, a number, a string \cr
#'   atomic vector of other length, or in `I()` \tab an array (`[]` if empty) \cr
#'   whole double \tab a number without fraction (`5`, `1000000`) \cr
#'   `integer64` (bit64) \tab a whole number \cr
#'   names of an atomic vector \tab dropped \cr
#'   factor \tab its level strings \cr
#'   `Date` \tab `"YYYY-MM-DD"` (outside years 0-9999: `null`) \cr
#'   `POSIXct`, `POSIXlt` \tab `"YYYY-MM-DDTHH:MM:SSZ"` in UTC, see below \cr
#'   matrix or array \tab an array of its rows (first index outermost) \cr
#'   list with names \tab an object, keys in list order, see below \cr
#'   list without names \tab an array, even of length one \cr
#'   empty list with names \tab an empty object (at the top: no text) \cr
#'   data frame \tab an array of row objects, see below \cr
#'   string \tab UTF-8 (latin1 translated, "bytes" as they are) \cr
#'   raw, complex, function, environment, S4, other \tab `null` \cr
#' }
#'
#' Date-times are written in UTC whatever their time zone; when the time
#' rounded to the millisecond is not a whole second, its milliseconds follow
#' (`"2024-03-15T12:00:00.500Z"`). A list with a names attribute is an
#' object even where names are empty: an empty or `NA` name is the empty key
#' `""`, and repeated names are repeated keys (which strict readers refuse).
#' A data frame gives one object per row, its columns in order and its
#' row names dropped: a list column gives each row its element, a data-frame
#' column a nested object, a matrix column an array.
#'
#' With `format = "native"`, the package's own layout: scalars
#' become bare values, atomic vectors `[n]:` lists of items, named lists
#' objects, unnamed lists list arrays, data frames tabular arrays, and dates,
#' date-times and factors quoted text. `NA` of every type, `NA_real_`
#' included, is `null`. A value the layout cannot express (raw and complex
#' vectors, environments, functions, formulas, calls, expressions,
#' pairlists) is written as `null` in its place, on a line of its own. A data
#' frame whose columns a table cannot hold (a matrix, list, data-frame, raw
#' or complex column, or columns of different lengths) is refused with an
#' encoder error naming the column (`column "m" is a matrix`); write it with
#' `format = "standard"`.
#'
#' Values nested more than 1000 levels deep are refused.
#'
#' @param x An R value.
#' @param pretty Native layout only: write line breaks and indentation
#'   (`TRUE`) or the compact form with neither (`FALSE`).
#' @param indent Spaces per indentation step (at least 1 for TOON 4.0).
#' @param strict Native layout only: refuse `NaN` and infinite doubles
#'   (`TRUE`: "NaN values not allowed in strict mode", "Inf/-Inf values not
#'   allowed in strict mode"), or write them as `null` (`FALSE`). `NA_real_`
#'   is `null` either way.
#' @param format `"standard"` for TOON 4.0, or `"native"` for the package's
#'   own layout. The default comes from `getOption("wrenfold.format")`, and
#'   is `"standard"` when the option is unset. With `"standard"`, `pretty`
#'   and `strict` do not apply (TOON 4.0 text always has its line breaks, and
#'   missing and non-finite numbers are always `null`), and `indent` must be
#'   at least 1.
#' @param delimiter The delimiter of TOON 4.0 arrays and rows: `","`, `"\\t"`
#'   (tab) or `"|"`. Every array header declares it, and strings holding it are
#'   quoted. Used by `format = "standard"` only.
#' @return A length-one character vector of class `"toon"`.
#' @seealso [from_toon()] to read it back, [write_toon()] to write a file,
#'   [toon-formats] for the two layouts and what round-trips.
#' @examples
#' to_toon(list(id = 7L, tags = c("a", "b"), score = 1.5))
#' to_toon(data.frame(id = 1:2, name = c("Alice", "Bob")))
#' to_toon(list(tags = c("a", "b", "c"), one = I("x")))
#' to_toon(list(tags = c("a", "b", "c")), delimiter = "|")
#' to_toon(list(id = 7L, tags = c("a", "b")), format = "native")
#' to_toon(c(1, 2.5), format = "native", pretty = FALSE)
#' @export
to_toon <- function(x, pretty = TRUE, indent = 2L, strict = TRUE,
                    format = getOption("wrenfold.format", "standard"), delimiter = ",") {
  o <- writer_options(pretty, indent, strict, format, delimiter, missing(format))
  if (o$format == "standard") return(.Call(C_to_toon_standard, x, o$indent, o$delimiter))
  .Call(C_to_toon, x, o$pretty, o$indent, o$strict)
}

# The options record every writer shares, checked: `format` defaults from
# the "wrenfold.format" option, and TOON 4.0 needs an indentation.
writer_options <- function(pretty, indent, strict, format, delimiter, format_from_option) {
  check_flag(pretty)
  indent <- check_whole(indent, min = 0)
  check_flag(strict)
  format <- check_write_format(format, from_option = format_from_option)
  check_delimiter(delimiter)
  if (format == "standard" && indent < 1L) {
    abort_argument('`indent` must be at least 1 for format "standard", not 0')
  }
  list(pretty = pretty, indent = indent, strict = strict, format = format, delimiter = delimiter)
}

# The layout a writer writes: "native" or "standard", exactly.
check_write_format <- function(x, arg = "format", from_option = FALSE) {
  if (!is.character(x) || length(x) != 1L || is.na(x) || !(x %in% c("native", "standard"))) {
    where <- if (from_option) ' (from option "wrenfold.format")' else ""
    abort_argument(sprintf('`%s` must be "native" or "standard", not %s%s', arg, describe(x), where))
  }
  x
}

check_delimiter <- function(x, arg = "delimiter") {
  if (!is.character(x) || length(x) != 1L || is.na(x) || !(x %in% c(",", "\t", "|"))) {
    what <- if (is.character(x) && length(x) == 1L && !is.na(x)) encodeString(x, quote = '"') else describe(x)
    abort_argument(sprintf('`%s` must be one of ",", "\\t" or "|", not %s', arg, what))
  }
  x
}

#' Methods for TOON text
#'
#' `print()` writes the text as it is, adding one final line feed only when
#' the text lacks one; `format()` gives its lines; `as.character()` drops the
#' class.
#'
#' @param x A `"toon"` object, as returned by [to_toon()].
#' @param ... Ignored.
#' @return `print()` returns `x` invisibly; `format()` a character vector of
#'   lines; `as.character()` a plain length-one character vector.
#' @examples
#' x <- to_toon(list(a = 1L, b = "x"))
#' print(x)
#' format(x)
#' as.character(x)
#' @name toon-methods
NULL

#' @rdname toon-methods
#' @export
print.toon <- function(x, ...) {
  text <- as.character(x)
  if (length(text) == 1L && !is.na(text)) {
    cat(text)
    if (!endsWith(text, "\n")) cat("\n")
  }
  invisible(x)
}

#' @rdname toon-methods
#' @export
format.toon <- function(x, ...) {
  text <- as.character(x)
  if (length(text) != 1L || is.na(text) || !nzchar(text)) return(character())
  strsplit(text, "\n", fixed = TRUE)[[1L]]
}

#' @rdname toon-methods
#' @export
as.character.toon <- function(x, ...) {
  as.vector(unclass(x), "character")
}

#' Write an R value to a TOON file
#'
#' Writes the bytes of [to_toon()]: UTF-8, line feeds only, no re-encoding
#' and no newline translation, ending with a line feed as text files do
#' (added when the text lacks one, as TOON 4.0 text does). With
#' `format = "standard"` (the default) the file holds TOON 4.0 text.
#'
#' @inheritParams to_toon
#' @param file Where to write: a path (`"~"` expanded), compressed when its
#'   name ends in `.gz`, `.bz2`, `.xz` or `.zst` (gzip, bzip2, xz or zstd at
#'   their tools' default levels), or a connection. A file is written under a
#'   temporary name beside the target, flushed to the disk and renamed into
#'   place once complete: a failure leaves the old file as it was, and raises
#'   a `wrenfold_io_error` with the system's reason. Links are followed,
#'   permission bits kept, devices and FIFOs written straight: see the
#'   section "How files are written" of [toon-formats]. A connection that is
#'   not open is opened in binary mode and closed afterwards; one that is open is left open, and
#'   written as text when it was opened in text mode (as [stdout()] is).
#' @param progress Show a progress line on the console (stderr) while the
#'   writing lasts longer than two seconds: the bytes written and the time
#'   taken, cleared at the end. By default in interactive sessions only;
#'   `options(wrenfold.show_progress = FALSE)` turns it off everywhere.
#'   Long writes stop at an interrupt (Ctrl-C) either way.
#' @return `x`, invisibly.
#' @seealso [read_toon()] to read it back; [write_toon_df()] for data frames;
#'   [toon-formats] for the two layouts.
#' @examples
#' f <- tempfile(fileext = ".toon")
#' write_toon(list(id = 1L, name = "Ada"), f)
#' readLines(f)
#' unlink(f)
#' @export
write_toon <- function(x, file, pretty = TRUE, indent = 2L, strict = TRUE,
                       format = getOption("wrenfold.format", "standard"), delimiter = ",",
                       progress = interactive() && isTRUE(getOption("wrenfold.show_progress", TRUE))) {
  target <- check_output(file, "file")
  options <- writer_options(pretty, indent, strict, format, delimiter, missing(format))
  output <- prepare_io(target, urls = FALSE)
  on.exit(release(output), add = TRUE)
  p <- progress_start(check_progress(progress), "Writing")
  on.exit(progress_done(p), add = TRUE)
  options$progress_tick <- progress_ticker(p)
  .Call(C_write_toon, x, output$value, options)
  invisible(x)
}

#' Write a data frame to a TOON file as a tabular array
#'
#' The file holds one tabular array: a header and one line per row, in TOON
#' 4.0 (`format = "standard"`, the default) or the package's own layout.
#'
#' With `format = "native"` the header is `[n]{names}:` (`[2]{id,name}:`)
#' and the cells of a row are separated by `", "`: numbers with 17
#' significant digits, strings and factor levels quoted, missing values
#' `null`, dates and date-times as their numbers of days and seconds.
#' `strict = TRUE` refuses `NaN` and infinite doubles (`NA` is `null`). A
#' column the table cannot hold (a matrix, list, data-frame, raw or complex
#' column) is refused with an encoder error naming it, never dropped.
#'
#' With `format = "standard"` the file is the TOON 4.0 text [to_toon()]
#' writes for the frame: `[2]{id,name}:` then rows such as `1,Alice`,
#' strings quoted only where they must be, the shortest numbers that read
#' back exactly, factors as their levels, `Date` as `"YYYY-MM-DD"`,
#' `POSIXct` as ISO 8601 in UTC, and `null` for every missing or non-finite
#' value (`strict` and `pretty` do not apply). Text that is not valid UTF-8
#' is refused, naming its column and row. A frame without rows keeps
#' its columns, `[0]{id,name}:`, which TOON 4.0 admits for an empty
#' array. A frame whose columns are not all atomic vectors (list columns,
#' data-frame columns, matrices) is written as to_toon() writes it: a table
#' with nested field groups, or list items. Plain columns are written a
#' piece of rows at a time, so no copy of the text is ever held whole.
#'
#' The file ends with a line feed, in both layouts. It is written under a
#' temporary name and put in place only when complete, as [write_toon()]
#' describes.
#'
#' @param df A data frame.
#' @inheritParams write_toon
#' @return `df`, invisibly.
#' @seealso [toon-formats] for the two layouts; [read_toon_df()] to read it back; [toon_stream_writer()] to write
#'   a large table in batches.
#' @examples
#' f <- tempfile(fileext = ".toon")
#' write_toon_df(data.frame(id = 1:3, name = c("a", "b", "c")), f)
#' readLines(f)
#' unlink(f)
#' @export
write_toon_df <- function(df, file, pretty = TRUE, indent = 2L, strict = TRUE,
                          format = getOption("wrenfold.format", "standard"), delimiter = ",",
                          progress = interactive() && isTRUE(getOption("wrenfold.show_progress", TRUE))) {
  if (!is.data.frame(df)) {
    abort_argument(sprintf("`df` must be a data frame, not %s", describe(df)))
  }
  target <- check_output(file, "file")
  options <- writer_options(pretty, indent, strict, format, delimiter, missing(format))
  output <- prepare_io(target, urls = FALSE)
  on.exit(release(output), add = TRUE)
  p <- progress_start(check_progress(progress), "Writing")
  on.exit(progress_done(p), add = TRUE)
  options$progress_tick <- progress_ticker(p)
  .Call(C_write_table, df, output$value, options)
  invisible(df)
}
