# Errors of the R side, classed like those of the native routines: every one
# is a "wrenfold_error", and bad arguments are "wrenfold_argument_error", so
# that callers can catch them apart with tryCatch().

wrenfold_condition <- function(message, class) {
  structure(class = c(class, "wrenfold_error", "error", "condition"),
            list(message = message, call = NULL))
}

abort_argument <- function(message) stop(wrenfold_condition(message, "wrenfold_argument_error"))

abort_error <- function(message) stop(wrenfold_condition(message, character()))

#' @export
conditionMessage.wrenfold_callback_error <- function(c) {
  # The callback's own error is what the user needs to see: it is shown
  # under the stream's, as chained errors print, and stays in `parent`.
  parent <- c$parent
  if (!inherits(parent, "condition")) return(c$message)
  paste0(c$message, "\nCaused by error: ", conditionMessage(parent))
}
