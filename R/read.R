#' Read TOON into R values
#'
#' `from_toon()` parses TOON text and `read_toon()` a TOON file. Objects
#' become named lists, arrays become atomic vectors when all their items are
#' of one primitive kind (with `null` as `NA`) and lists otherwise, `null`
#' becomes `NULL`. A document with no value (empty, or only blank and comment
#' lines) gives `NULL`.
#'
#' Repeated keys and array lengths that differ from the declared count are
#' reported as warnings. Lines after the end of the top-level value are
#' ignored.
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
#' @param strict Refuse bare words, malformed quoted strings, `NaN`,
#'   infinities and tabs in indentation (`TRUE`), or read them leniently.
#' @param simplify Turn arrays of one primitive kind into atomic vectors
#'   (`TRUE`), or keep every array a list (`FALSE`).
#' @param allow_comments Treat `#` and `//` as comments.
#' @param allow_duplicate_keys Let a repeated key replace the earlier value
#'   (`TRUE`, with a warning), or fail on it (`FALSE`).
#' @return The R value of the document.
#' @seealso [to_toon()] for the reverse, [validate_toon()] to check a document.
#' @examples
#' from_toon("a: 1\nb:\n  - x\n  - y\n")
#' from_toon(c("[2]{id,name}:", "  1,Ada", "  2,\"Grace, H\""))
#' path <- tempfile(fileext = ".toon")
#' writeLines(c("name: x", "tags[2]: a,b"), path)
#' read_toon(path)
#' @export
from_toon <- function(x, strict = TRUE, simplify = TRUE, allow_comments = TRUE,
                      allow_duplicate_keys = TRUE) {
  x <- check_document(x)
  check_flag(strict)
  check_flag(simplify)
  check_flag(allow_comments)
  check_flag(allow_duplicate_keys)
  .Call(C_from_toon, x, strict, simplify, allow_comments, allow_duplicate_keys)
}

#' @rdname from_toon
#' @export
read_toon <- function(file, strict = TRUE, simplify = TRUE, allow_comments = TRUE,
                      allow_duplicate_keys = TRUE) {
  file <- check_input(file)
  check_flag(strict)
  check_flag(simplify)
  check_flag(allow_comments)
  check_flag(allow_duplicate_keys)
  input <- prepare_io(file)
  on.exit(release(input), add = TRUE)
  .Call(C_read_toon, input$value, strict, simplify, allow_comments, allow_duplicate_keys)
}

#' Reformat TOON text
#'
#' Parses a document and writes it again in canonical form: every array as a
#' `[n]:` list of items, objects as key lines, with the given indentation and,
#' optionally, the keys of every object sorted.
#'
#' @param x TOON text (one string or a character vector of lines), or a
#'   file (path, URL or connection, as `file` of [read_toon()]) when `is_file`
#'   is `TRUE`.
#' @param indent Spaces per indentation step.
#' @param sort_keys Write the keys of every object in ascending byte order
#'   (`TRUE`) or in document order (`FALSE`).
#' @param allow_comments Treat `#` and `//` as comments.
#' @param is_file Read `x` as a file, URL or connection.
#' @return A length-one character vector of class `"toon"`.
#' @examples
#' format_toon("b: 1\na:\n      x: true\n", indent = 4L, sort_keys = TRUE)
#' @export
format_toon <- function(x, indent = 2L, sort_keys = FALSE, allow_comments = TRUE,
                        is_file = FALSE) {
  check_flag(is_file)
  x <- if (is_file) check_input(x) else check_text(x)
  indent <- check_whole(indent, min = 0)
  check_flag(sort_keys)
  check_flag(allow_comments)
  input <- prepare_io(x)
  on.exit(release(input), add = TRUE)
  out <- .Call(C_format_toon, input$value, is_file, indent, sort_keys, allow_comments)
  structure(out, class = "toon")
}
