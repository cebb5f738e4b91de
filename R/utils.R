# Argument checks shared by the wrappers. Each names the argument in its
# message so that the user knows what to fix.

describe <- function(x) {
  if (is.null(x)) return("NULL")
  if (length(x) != 1L) return(sprintf("a %s vector of length %d", typeof(x), length(x)))
  if (is.character(x) && !is.na(x)) return(sprintf('"%s"', x))
  if (is.atomic(x)) return(format(x))
  sprintf("a %s", typeof(x))
}

check_flag <- function(x, arg = deparse(substitute(x))) {
  if (!is.logical(x) || length(x) != 1L || is.na(x)) {
    abort_argument(sprintf("`%s` must be TRUE or FALSE, not %s", arg, describe(x)))
  }
  x
}

check_whole <- function(x, arg = deparse(substitute(x)), min = -Inf) {
  ok <- is.numeric(x) && length(x) == 1L && !is.na(x) && is.finite(x) &&
    x == trunc(x) && abs(x) <= .Machine$integer.max && x >= min
  if (!ok) {
    what <- if (min >= 0) "a single non-negative whole number" else "a single whole number"
    abort_argument(sprintf("`%s` must be %s, not %s", arg, what, describe(x)))
  }
  as.integer(x)
}

# One of `choices` (partial matching as match.arg allows); the whole default
# vector means its first element.
check_choice <- function(x, choices, arg) {
  tryCatch(match.arg(x, choices), error = function(e) {
    abort_argument(sprintf("`%s` must be one of %s, not %s", arg,
                 paste0('"', choices, '"', collapse = ", "), describe(x)))
  })
}

check_string <- function(x, arg = deparse(substitute(x))) {
  if (!is.character(x) || length(x) != 1L || is.na(x)) {
    abort_argument(sprintf("`%s` must be a single string, not %s", arg, describe(x)))
  }
  x
}

# A path to write to: "~" expanded, the directory left for the routine to judge.
check_output_path <- function(x, arg = deparse(substitute(x))) {
  check_string(x, arg)
  if (!nzchar(x)) abort_argument(sprintf("`%s` must not be empty", arg))
  path.expand(x)
}


# TOON text as one string: a single string as it is, a character vector of
# lines joined with line feeds; with `raw_ok`, a raw vector passes whole.
check_text <- function(x, arg = deparse(substitute(x)), raw_ok = FALSE) {
  if (raw_ok && is.raw(x)) return(x)
  if (!is.character(x) || anyNA(x)) {
    what <- if (raw_ok) "a character vector without NA or a raw vector" else "a character vector without NA"
    abort_argument(sprintf("`%s` must be %s, not %s", arg, what, describe(x)))
  }
  if (length(x) == 1L) x else paste(x, collapse = "\n")
}

# Document text: a raw vector (its exact bytes) or text as check_text().
check_document <- function(x, arg = deparse(substitute(x))) check_text(x, arg, raw_ok = TRUE)

# A single number, infinite allowed (limits); NA and NaN are refused.
check_number <- function(x, arg = deparse(substitute(x)), min = -Inf) {
  ok <- is.numeric(x) && length(x) == 1L && !is.na(x) && x >= min
  if (!ok) {
    what <- if (min == 0) "a single non-negative number" else "a single number"
    abort_argument(sprintf("`%s` must be %s, not %s", arg, what, describe(x)))
  }
  as.double(x)
}

# A function to call back.
check_function <- function(x, arg = deparse(substitute(x))) {
  if (!is.function(x)) {
    abort_argument(sprintf("`%s` must be a function, not %s", arg, describe(x)))
  }
  x
}
