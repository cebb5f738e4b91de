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
#' @inheritParams from_toon
#' @return `TRUE`, or `FALSE` with the attribute `"error"`: a list of `type`
#'   (`"parse_error"`), `message`, `line` and `column` (integers, `NA` when
#'   unknown), `snippet` and `file` (`NA` when empty).
#' @examples
#' validate_toon("a: 1\n")
#' validate_toon("a: 1\na: 2\n", allow_duplicate_keys = FALSE)
#' @export
validate_toon <- function(x, is_file = FALSE, strict = TRUE, allow_comments = TRUE,
                          allow_duplicate_keys = TRUE) {
  check_flag(is_file)
  # A missing file is part of the answer, so a path is only "~"-expanded.
  x <- if (is_file) check_input(x, must_exist = FALSE) else check_text(x)
  check_flag(strict)
  check_flag(allow_comments)
  check_flag(allow_duplicate_keys)
  input <- if (is_file) prepare_io(x) else list(value = x, close = FALSE)
  on.exit(release(input), add = TRUE)
  .Call(C_validate_toon, input$value, is_file, strict, allow_comments, allow_duplicate_keys)
}
