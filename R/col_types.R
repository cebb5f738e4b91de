# Column types and selections of the data-frame readers: the checks of
# `col_types` (by name, or one letter per column) and `col_select`, and the
# conversion of the columns the routine read as text for a factor, Date or
# POSIXct type. The routine marks those columns in the attribute
# "wrenfold_classes"; finish_frame() converts them, once per column.

col_type_names <- c("logical", "integer", "double", "character", "factor", "Date", "POSIXct", "skip")

# The letters of a compact `col_types` string and the types they stand for.
col_type_letters <- c(c = "character", i = "integer", d = "double", n = "double", l = "logical",
                      f = "factor", D = "Date", T = "POSIXct", "?" = "guess", "_" = "skip", "-" = "skip")

# list(by_name = named character vector or NULL, by_position = character
# vector or NULL): the options `col_types` and `col_positions` of the routine.
check_col_types <- function(col_types) {
  none <- list(by_name = NULL, by_position = NULL)
  if (is.null(col_types) || (is.character(col_types) && length(col_types) == 0L)) return(none)
  accepted <- paste0('"', col_type_names, '"', collapse = ", ")
  letters_accepted <- paste(names(col_type_letters), collapse = " ")
  nms <- names(col_types)
  if (is.character(col_types) && length(col_types) == 1L && is.null(nms) && !is.na(col_types)) {
    chars <- strsplit(col_types, "", fixed = TRUE)[[1L]]
    bad <- which(!(chars %in% names(col_type_letters)))
    if (length(bad)) {
      abort_argument(sprintf("`col_types` holds unknown letter \"%s\" at position %d; accepted letters are %s",
                             chars[bad[1L]], bad[1L], letters_accepted))
    }
    return(list(by_name = NULL, by_position = unname(col_type_letters[chars])))
  }
  if (!is.character(col_types) || is.null(nms) || anyNA(nms) || !all(nzchar(nms))) {
    abort_argument(sprintf(paste("`col_types` must be a named character vector of types (%s)",
                                 "or a single string of column letters (%s), not %s"),
                           accepted, letters_accepted, describe(col_types)))
  }
  bad <- col_types[is.na(col_types) | !(col_types %in% col_type_names)]
  if (length(bad)) {
    abort_argument(sprintf("`col_types` holds unknown type %s for column `%s`; accepted types are %s",
                           describe(unname(bad[1L])), names(bad)[1L], accepted))
  }
  list(by_name = col_types, by_position = NULL)
}

# `col_select` as readr takes it, from the expression the caller wrote
# (`expr`) and, when it has to be evaluated, its value (`value()`): names or
# positions to keep, in the order given; or the columns to leave out, as
# negative positions (-1, c(-1, -3)) or as names after a minus sign (-name,
# -"name", c(-a, -b)), which are never evaluated. A position held in a
# variable is left out with -(k). Keeping and leaving out at once is an
# error. list(keep =, drop_names =, drop_positions =), NULLs where unused.
col_select_arg <- function(expr, value) {
  parts <- if (is.call(expr) && identical(expr[[1L]], quote(c))) as.list(expr)[-1L] else list(expr)
  if (length(parts) > 0L && any(vapply(parts, is_minus_name, logical(1)))) {
    if (!all(vapply(parts, is_minus_literal, logical(1)))) abort_col_select_mix()
    operands <- lapply(parts, `[[`, 2L)
    named <- !vapply(operands, is.numeric, logical(1))
    drop_names <- vapply(operands[named], as.character, character(1))
    if (!all(nzchar(drop_names))) abort_col_select(expr)
    positions <- as.double(unlist(operands[!named]))
    if (length(positions) && !all(positions >= 1 & positions == trunc(positions))) abort_col_select(expr)
    return(list(drop_names = drop_names, drop_positions = if (length(positions)) positions))
  }
  check_col_select(value())
}

# A value of `col_select`: NULL, names (no NA, none empty), or whole
# positions, all from 1 (kept) or all negative (left out).
check_col_select <- function(col_select) {
  if (is.null(col_select)) return(list())
  col_select <- unname(col_select)
  if (is.character(col_select) && length(col_select) > 0L && !anyNA(col_select) && all(nzchar(col_select))) {
    return(list(keep = col_select))
  }
  if (is.numeric(col_select) && length(col_select) > 0L && !anyNA(col_select) &&
      all(is.finite(col_select)) && all(col_select == trunc(col_select)) && all(col_select != 0)) {
    if (all(col_select >= 1)) return(list(keep = as.double(col_select)))
    if (all(col_select <= -1)) return(list(drop_positions = -as.double(col_select)))
    abort_col_select_mix()
  }
  abort_col_select(col_select)
}

# `-name`, `-"name"`: a column left out by name.
is_minus_name <- function(x) {
  is_minus_literal(x) && !is.numeric(x[[2L]])
}

# `-name`, `-"name"` or `-2`: a column left out, written out.
is_minus_literal <- function(x) {
  if (!is.call(x) || length(x) != 2L || !identical(x[[1L]], quote(`-`))) return(FALSE)
  operand <- x[[2L]]
  is.symbol(operand) || ((is.character(operand) || is.numeric(operand)) && length(operand) == 1L && !is.na(operand))
}

abort_col_select <- function(x) {
  what <- if (is.language(x)) sprintf("`%s`", paste(deparse(x), collapse = " ")) else describe(x)
  abort_argument(sprintf(paste("`col_select` must be column names or positions (whole numbers; negative",
                               "positions and -name leave columns out), not %s"), what))
}

abort_col_select_mix <- function() {
  abort_argument(paste("`col_select` cannot both keep columns and leave columns out:",
                       "give names or positive positions to keep, or -name and negative positions to leave out"))
}

# Texts read as NA: a character vector, in UTF-8 as the cells are.
check_na <- function(na) {
  if (!is.character(na) || anyNA(na)) {
    abort_argument(sprintf("`na` must be a character vector without NA, not %s", describe(na)))
  }
  unique(enc2utf8(na))
}

# A row limit: a non-negative number, or Inf or -1 for all rows (readr and
# fread spell it either way).
check_n_max <- function(n_max) {
  ok <- is.numeric(n_max) && length(n_max) == 1L && !is.na(n_max) && (n_max >= 0 || n_max == -1)
  if (!ok) {
    abort_argument(sprintf("`n_max` must be a single non-negative number, or Inf or -1 for all rows, not %s",
                           describe(n_max)))
  }
  if (n_max == -1) Inf else as.double(n_max)
}

# The frame as the routine gave it, its marked columns converted.
finish_frame <- function(df, tz) {
  classes <- attr(df, "wrenfold_classes", exact = TRUE)
  if (is.null(classes)) return(df)
  attr(df, "wrenfold_classes") <- NULL
  for (j in which(nzchar(classes))) {
    x <- df[[j]]
    if (!is.character(x)) x <- as.character(x)
    df[[j]] <- switch(classes[[j]],
      factor = factor(x, levels = unique(x[!is.na(x)])),
      Date = text_to_date(x, names(df)[[j]]),
      POSIXct = text_to_datetime(x, names(df)[[j]], tz)
    )
  }
  df
}

# One warning per column for the texts that did not convert.
warn_unconverted <- function(x, out, name, what) {
  n <- sum(!is.na(x) & nzchar(x) & is.na(out))
  if (n > 0L) {
    warning(sprintf("%d value%s of column `%s` %s not %s and became NA", n, if (n == 1L) "" else "s", name,
                    if (n == 1L) "is" else "are", what), call. = FALSE)
  }
}

date_pattern <- "^[0-9]{4}-[0-9]{2}-[0-9]{2}$"

# The native writers write a Date as its days since 1970-01-01 and a POSIXct
# as its seconds since then: those numbers convert back as they are.
number_pattern <- "^-?[0-9]+(\\.[0-9]+)?([eE][+-]?[0-9]+)?$"

number_cells <- function(x) {
  which(!is.na(x) & grepl(number_pattern, x))
}

text_to_date <- function(x, name) {
  out <- rep(NA_real_, length(x))
  ok <- !is.na(x) & grepl(date_pattern, x)
  # strptime with a numeric format ignores the locale; impossible days (the
  # 30th of February) come back NA.
  out[ok] <- as.numeric(as.Date(x[ok], format = "%Y-%m-%d"))
  days <- number_cells(x)
  out[days] <- as.numeric(x[days])
  warn_unconverted(x, out, name, "dates (YYYY-MM-DD or days since 1970-01-01)")
  structure(out, class = "Date")
}

datetime_pattern <- paste0("^([0-9]{4}-[0-9]{2}-[0-9]{2})",
                           "(?:[T ]([0-9]{2}):([0-9]{2})(?::([0-9]{2}(?:\\.[0-9]+)?))?)?",
                           "(Z|[+-][0-9]{2}(?::?[0-9]{2})?)?$")

text_to_datetime <- function(x, name, tz) {
  out <- rep(NA_real_, length(x))
  ok <- which(!is.na(x) & grepl(datetime_pattern, x, perl = TRUE))
  if (length(ok)) {
    s <- x[ok]
    part <- function(k) sub(datetime_pattern, paste0("\\", k), s, perl = TRUE)
    day <- part(1L)
    hour <- as.numeric(part(2L))
    minute <- as.numeric(part(3L))
    second <- as.numeric(part(4L))
    zone <- part(5L)
    hour[is.na(hour)] <- 0
    minute[is.na(minute)] <- 0
    second[is.na(second)] <- 0
    valid <- hour <= 23 & minute <= 59 & second < 60
    days <- as.numeric(as.Date(day, format = "%Y-%m-%d"))
    clock <- hour * 3600 + minute * 60 + second
    value <- rep(NA_real_, length(s))
    # With an offset the text names an instant; without one, a wall-clock
    # time in `tz`.
    offset <- zone_seconds(zone)
    zoned <- nzchar(zone)
    value[zoned] <- days[zoned] * 86400 + clock[zoned] - offset[zoned]
    local <- !zoned
    if (any(local)) {
      if (tz %in% c("UTC", "GMT", "Etc/UTC")) {
        value[local] <- days[local] * 86400 + clock[local]
      } else {
        whole <- floor(second[local])
        wall <- sprintf("%s %02d:%02d:%02d", day[local], as.integer(hour[local]), as.integer(minute[local]),
                        as.integer(whole))
        value[local] <- as.numeric(as.POSIXct(wall, tz = tz, format = "%Y-%m-%d %H:%M:%S")) +
          (second[local] - whole)
      }
    }
    value[!valid] <- NA_real_
    out[ok] <- value
  }
  seconds <- number_cells(x)
  out[seconds] <- as.numeric(x[seconds])
  warn_unconverted(x, out, name, "ISO 8601 date-times or seconds since 1970-01-01")
  .POSIXct(out, tz = tz)
}

# "Z" or "" is 0; "+HH", "+HHMM", "+HH:MM" east of UTC are positive.
zone_seconds <- function(zone) {
  digits <- gsub("[^0-9]", "", zone)
  hours <- as.numeric(substr(digits, 1L, 2L))
  minutes <- as.numeric(substr(digits, 3L, 4L))
  hours[is.na(hours)] <- 0
  minutes[is.na(minutes)] <- 0
  sign <- ifelse(startsWith(zone, "-"), -1, 1)
  sign * (hours * 3600 + minutes * 60)
}
