# Errors of the R side, classed like those of the native routines: every one
# is a "wrenfold_error", and bad arguments are "wrenfold_argument_error", so
# that callers can catch them apart with tryCatch().

wrenfold_condition <- function(message, class) {
  structure(class = c(class, "wrenfold_error", "error", "condition"),
            list(message = message, call = NULL))
}

abort_argument <- function(message) stop(wrenfold_condition(message, "wrenfold_argument_error"))

abort_error <- function(message) stop(wrenfold_condition(message, character()))
