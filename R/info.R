#' Look at a TOON file
#'
#' `toon_info()` parses a file and counts its arrays and objects, and whether
#' it holds an array of objects (the shape the data-frame readers read).
#' `toon_peek()` reads only the first lines, without parsing, and guesses the
#' document's shape from its first meaningful line.
#'
#' @inheritParams from_toon
#' @param allow_comments Treat `#` and `//` as comments.
#' @param n The largest number of lines to return in `preview`.
#' @param format The layout of the file: `"auto"`, `"native"` or
#'   `"standard"` (TOON 4.0). For `toon_peek()` it decides how keys are read
#'   (`users[2]{id,name}:` is the key `users` unless `"native"`).
#' @return `toon_info()`: a list of `array_count`, `object_count` (integers),
#'   `has_tabular` (logical) and `declared_rows` (the item count of the last
#'   array of objects, `NA` when there is none). `toon_peek()`: a list of
#'   `type` (`"object"`, `"array"`, `"tabular_array"` or `"unknown"`),
#'   `first_keys` (up to five top-level keys) and `preview` (the lines read).
#' @examples
#' path <- tempfile(fileext = ".toon")
#' writeLines(c("name: x", "id: 1", "meta:", "  inner: 2", "tags[2]: a,b"), path)
#' toon_peek(path)
#' toon_info(path)
#' @seealso [toon-formats] for the two layouts and how `"auto"` decides.
#' @export
toon_info <- function(file, allow_comments = TRUE, format = c("auto", "native", "standard")) {
  file <- check_input(file)
  options <- list(allow_comments = check_flag(allow_comments),
                  format = check_choice(format, c("auto", "native", "standard"), "format"))
  input <- prepare_io(file)
  on.exit(release(input), add = TRUE)
  .Call(C_info_value, input$value, options)
}

#' @rdname toon_info
#' @export
toon_peek <- function(file, n = 10L, format = c("auto", "native", "standard")) {
  file <- check_input(file)
  options <- list(n = check_whole(n, min = 0),
                  format = check_choice(format, c("auto", "native", "standard"), "format"))
  input <- prepare_io(file)
  on.exit(release(input), add = TRUE)
  .Call(C_peek_value, input$value, options)
}
