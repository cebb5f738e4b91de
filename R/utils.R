# Argument checks shared by the wrappers. Each names the argument in its
# message so that the user knows what to fix.

# What an argument is, for messages: its class when it has one that says
# more than its type ("a matrix", "a data frame", "an object of class
# \"lm\""), a single value as it prints, a vector by its type and length.
describe <- function(x) {
  if (is.null(x)) return("NULL")
  if (is.data.frame(x)) return("a data frame")
  if (is.factor(x)) return("a factor")
  if (is.matrix(x)) return("a matrix")
  if (is.array(x)) return("an array")
  if (is.function(x)) return("a function")
  if (is.environment(x)) return("an environment")
  if (is.object(x)) return(sprintf('an object of class "%s"', class(x)[[1L]]))
  if (is.list(x)) return(sprintf("a list of length %d", length(x)))
  if (is.atomic(x)) {
    if (length(x) == 1L) {
      if (is.character(x) && !is.na(x)) return(sprintf('"%s"', x))
      return(format(x))
    }
    type <- switch(typeof(x), double = "numeric", typeof(x))
    if (length(x) == 0L) return(sprintf("an empty %s vector", type))
    return(sprintf("%s vector of length %d", with_article(type), length(x)))
  }
  with_article(switch(typeof(x), language = "call", closure = , builtin = , special = "function", typeof(x)))
}

# "a" or "an" before a word, as it is spoken.
with_article <- function(word) {
  paste(if (grepl("^[aeiou]", word)) "an" else "a", word)
}

# A single line that names an existing file, given where TOON text is read:
# probably meant for the file reader, which is said.
warn_if_path <- function(x, reader) {
  # The length first: a regular-expression search would first convert a long
  # document to wide characters, which costs more than reading it.
  if (!is.character(x) || length(x) != 1L || is.na(x) || nchar(x, "bytes") > 4096L ||
      grepl("\n", x, fixed = TRUE, useBytes = TRUE)) return()
  path <- path.expand(x)
  if (!nzchar(path) || !file.exists(path) || dir.exists(path)) return()
  warning(sprintf("`x` is read as TOON text, but it names an existing file: did you mean %s(\"%s\")?", reader, x),
          call. = FALSE)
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
