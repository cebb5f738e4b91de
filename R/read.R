#' Read TOON into R values
#'
#' `from_toon()` parses TOON text and `read_toon()` a TOON file.
#'
#' Two layouts are read (see [toon-formats]): the public format TOON 4.0
#' (`format = "standard"`) and the package's own layout
#' (`format = "native"`). The default, `"auto"`, reads a document that shows
#' a form only the package's native writer produces by the native rules, and
#' every other document by TOON 4.0's: a document that breaks TOON 4.0 gets
#' TOON 4.0's error, with its line and column (a warning and the format's
#' lenient reading with `strict = FALSE`), never a native reading instead.
#'
#' TOON 4.0 documents become R values as JSON does in R: objects are named
#' lists (an empty document, or `key:` with nothing below, an empty named
#' list), arrays of one primitive kind atomic vectors (`null` as `NA`),
#' arrays of objects data frames, `null` is `NULL`.
#'
#' Under the native rules objects become named lists, arrays atomic vectors
#' when all their items are of one primitive kind (with `null` as `NA`) and
#' lists otherwise, `null` becomes `NULL`, and a document with no value
#' (empty, or only blank and comment lines) gives `NULL`. Repeated keys and
#' array lengths that differ from the declared count are reported as
#' warnings. A line that fits nowhere in the document is an error naming it
#' (a warning with `strict = FALSE`): no line is dropped without a word.
#'
#' @param x TOON text: one string, a character vector of lines (joined with
#'   line feeds, as [readLines()] gives them), or a raw vector (its exact
#'   bytes).
#' @param file A TOON file: a path (`"~"` expanded), read as it is or
#'   decompressed when it holds gzip, bzip2, xz or zstd data, which its first
#'   bytes tell whatever its name; a URL (`http://`, `https://`, `ftp://`,
#'   `file://`), opened with [url()] (through [gzcon()] when its name ends in
#'   `.gz`); or a connection. A connection that is not open is opened in
#'   binary mode and closed afterwards; an open one is read from where it
#'   stands and left open.
#' @param strict TOON 4.0: every error of the format is an error (count and
#'   width mismatches, malformed headers, invalid escapes and unterminated
#'   strings, bad indentation, blank lines inside arrays, repeated keys,
#'   invalid UTF-8), with its line and column (`TRUE`); or the format's
#'   lenient readings apply, each with a warning (`FALSE`). Native rules:
#'   tabs in the indentation and lines that fit nowhere are errors, and
#'   `NaN`, `Inf` and `-Inf` are text (`TRUE`); or those lines are read with
#'   a warning and those words as numbers (`FALSE`). Under the native rules
#'   bare words are text, and a malformed quoted string is kept as text with
#'   its quotes, whatever `strict` says.
#'   Either way text that no R string can hold (NUL bytes, bytes that are
#'   not UTF-8, escapes of NUL or of a lone surrogate) is refused with its
#'   line and column (`TRUE`), or repaired with one warning (`FALSE`): see
#'   [wrenfold-package].
#' @param simplify Turn arrays of one primitive kind into atomic vectors
#'   (`TRUE`), or keep every array a list (`FALSE`).
#' @param allow_comments Treat `#` and `//` as comments.
#' @param allow_duplicate_keys Let a repeated key replace the earlier value
#'   (`TRUE`, with a warning), or fail on it (`FALSE`). TOON 4.0 in strict
#'   mode always refuses repeated keys.
#' @param indent Spaces per indentation level of a TOON 4.0 document (its
#'   `indentSize`); the native layout needs none.
#' @param format `"auto"`, `"native"` or `"standard"` (TOON 4.0).
#' @param progress Show a progress line on the console (stderr) while the
#'   file is read for longer than two seconds: bytes read of the file's size
#'   and an estimate of the time left, cleared at the end. By default in
#'   interactive sessions only; `options(wrenfold.show_progress = FALSE)`
#'   turns it off everywhere.
#' @return The R value of the document.
#' @seealso [to_toon()] for the reverse, [validate_toon()] to check a document,
#'   [toon-formats] for the two layouts and how `"auto"` decides.
#' @examples
#' from_toon("a: 1\nb[2]: x,y\n")
#' from_toon(c("[2]{id,name}:", "  1,Ada", "  2,\"Grace, H\""))
#' from_toon("users[2]{id,name}:\n  1,Alice\n  2,Bob\n")
#' from_toon("user:\n  id: 7\n  tags[2]: admin,ops\n")
#' # The package's own layout, as earlier releases wrote by default:
#' from_toon(to_toon(list(a = 1, b = c("x", "y")), format = "native"))
#' # A TOON 4.0 error says where:
#' try(from_toon("tags[3]: a,b\n"))
#' path <- tempfile(fileext = ".toon")
#' writeLines(c("name: x", "tags[2]: a,b"), path)
#' read_toon(path)
#' @export
from_toon <- function(x, strict = TRUE, simplify = TRUE, allow_comments = TRUE,
                      allow_duplicate_keys = TRUE, indent = 2L,
                      format = c("auto", "native", "standard")) {
  warn_if_path(x, "read_toon")
  x <- check_document(x)
  options <- read_options(strict, simplify, allow_comments, allow_duplicate_keys, indent, format)
  .Call(C_read_value, x, FALSE, options)
}

#' @rdname from_toon
#' @export
read_toon <- function(file, strict = TRUE, simplify = TRUE, allow_comments = TRUE,
                      allow_duplicate_keys = TRUE, indent = 2L,
                      progress = interactive() && isTRUE(getOption("wrenfold.show_progress", TRUE)),
                      format = c("auto", "native", "standard")) {
  file <- check_input(file)
  options <- read_options(strict, simplify, allow_comments, allow_duplicate_keys, indent, format)
  input <- prepare_io(file)
  on.exit(release(input), add = TRUE)
  p <- progress_start(check_progress(progress), "Reading", input_size(input))
  on.exit(progress_done(p), add = TRUE)
  options$progress_tick <- progress_ticker(p)
  .Call(C_read_value, input$value, TRUE, options)
}

# The size of a file to read, for progress; NA for a connection.
input_size <- function(input) {
  if (is.character(input$value)) file.size(input$value) else NA_real_
}

# The options record of the general readers.
read_options <- function(strict, simplify, allow_comments, allow_duplicate_keys, indent, format) {
  list(
    strict = check_flag(strict),
    simplify = check_flag(simplify),
    allow_comments = check_flag(allow_comments),
    allow_duplicate_keys = check_flag(allow_duplicate_keys),
    read_indent = check_whole(indent, "indent", min = 1),
    format = check_choice(format, c("auto", "native", "standard"), "format")
  )
}

#' Reformat TOON text, or convert it between layouts
#'
#' Reads a document (text, or a file with `is_file = TRUE`) and writes it
#' again in canonical form, in TOON 4.0 (`to = "standard"`, the default) or
#' in the package's own layout (`to = "native"`: every array as a `[n]:`
#' list of items, objects as key lines), with the given indentation and,
#' optionally, the keys of every object sorted. The input is read with
#' `format` (by default `"auto"`, so a file converts in one call either
#' way).
#'
#' @param x TOON text (one string or a character vector of lines), or a
#'   file (path, URL or connection, as `file` of [read_toon()]) when `is_file`
#'   is `TRUE`.
#' @param to The layout to write: `"standard"` (TOON 4.0) or `"native"`; the
#'   default comes from `getOption("wrenfold.format")`, `"standard"` when
#'   unset.
#' @param indent Spaces per indentation step of the output.
#' @param sort_keys Write the keys of every object in ascending byte order
#'   (`TRUE`) or in document order (`FALSE`).
#' @param allow_comments Treat `#` and `//` as comments when reading the
#'   native layout.
#' @param is_file Read `x` as a file, URL or connection.
#' @param delimiter The delimiter of TOON 4.0 output: `","`, `"\t"` or `"|"`.
#' @param format The layout of the input: `"auto"`, `"native"` or
#'   `"standard"`.
#' @return A length-one character vector of class `"toon"`.
#' @examples
#' format_toon("b: 1\na:\n  x: true\n", indent = 4L, sort_keys = TRUE)
#' format_toon("users[2]{id,name}:\n  1,Ada\n  2,Bob\n", to = "native")
#' format_toon(to_toon(list(id = 1:3, name = "x"), format = "native"))
#' @seealso [toon-formats] for the two layouts and how `"auto"` decides.
#' @export
format_toon <- function(x, to = getOption("wrenfold.format", "standard"), indent = 2L,
                        sort_keys = FALSE, allow_comments = TRUE, is_file = FALSE, delimiter = ",",
                        format = c("auto", "native", "standard")) {
  check_flag(is_file)
  x <- if (is_file) check_input(x) else check_text(x)
  to <- check_write_format(to, "to", from_option = missing(to))
  indent <- check_whole(indent, min = if (to == "standard") 1 else 0)
  check_flag(sort_keys)
  check_flag(allow_comments)
  check_delimiter(delimiter)
  options <- list(to = to, indent = indent, sort_keys = sort_keys, allow_comments = allow_comments,
                  delimiter = delimiter, format = check_choice(format, c("auto", "native", "standard"), "format"))
  input <- if (is_file) prepare_io(x) else list(value = x, close = FALSE)
  on.exit(release(input), add = TRUE)
  out <- .Call(C_format_value, input$value, is_file, options)
  structure(out, class = "toon")
}
