#' Check that TOON text parses
#'
#' A document that fails to parse is an answer, not an error: the result is
#' `FALSE` with an `"error"` attribute saying where and why. A file that
#' cannot be opened is reported the same way.
#'
#' @param x TOON text (one string or a character vector of lines), or a
#'   file (path, URL or connection, as `file` of [read_toon()]) when `is_file`
#'   is `TRUE`.
#' @param is_file Read `x` as a file, URL or connection. A file or
#'   connection that cannot be opened, or a compressed file that is damaged,
#'   is an answer like any other; a URL that cannot be opened is an error.
#' The document is read as [from_toon()] reads it: with `format = "auto"`
#' a valid TOON 4.0 document is checked by TOON 4.0's rules, other text by
#' the native ones; `format = "standard"` checks every rule of TOON 4.0,
#' strict mode included, and reports the first error with its line.
#'
#' @inheritParams from_toon
#' @return `TRUE`, or `FALSE` with the attribute `"error"`: a list of `type`
#'   (`"parse_error"`), `message`, `line` and `column` (integers, `NA` when
#'   unknown), `snippet` and `file` (`NA` when empty).
#' @examples
#' validate_toon("a: 1\n")
#' validate_toon("tags[3]: a,b\n")
#' @seealso [toon-formats] for the two layouts and how `"auto"` decides.
#' @export
validate_toon <- function(x, is_file = FALSE, strict = TRUE, allow_comments = TRUE,
                          allow_duplicate_keys = TRUE, indent = 2L,
                          format = c("auto", "native", "standard")) {
  check_flag(is_file)
  # A missing file is part of the answer, so a path is only "~"-expanded.
  x <- if (is_file) check_input(x, must_exist = FALSE) else check_text(x)
  options <- read_options(strict, TRUE, allow_comments, allow_duplicate_keys, indent, format)
  input <- if (is_file) prepare_io(x) else list(value = x, close = FALSE)
  on.exit(release(input), add = TRUE)
  .Call(C_validate_value, input$value, is_file, options)
}
