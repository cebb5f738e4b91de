# A generator of R values for the round-trip tests: nested named and unnamed
# lists, vectors of every supported type with NA, empty vectors and lists,
# data frames with hostile names and strings. Seeded by the caller.

# Strings that have broken writers and readers: quotes, backslashes, control
# bytes, comment and header starts, delimiters, blanks at either end,
# non-ASCII text, and texts that read like other values.
hostile_strings <- c(
  "plain", "", " lead", "trail ", "a \"quoted\" word", "back\\slash", "tab\there",
  "line\nbreak", "cr\rhere", "bell\001", "#hash", "[x]", "[2]{a}:", "k: v", "a, b", "x,y",
  "- dash", "-", "//slash", "true", "null", "42", "-0", "1e5", "caf\u00e9", "\u4e2d\u6587",
  "emoji \U0001F600", "{brace}", "pipe|bar", "semi;colon"
)

gen_string <- function(n) sample(hostile_strings, n, replace = TRUE)

gen_atomic <- function(n) {
  type <- sample(c("logical", "integer", "double", "character"), 1)
  x <- switch(type,
    logical = sample(c(TRUE, FALSE), n, replace = TRUE),
    integer = sample(c(-2147483647L, -1L, 0L, 7L, 2147483647L), n, replace = TRUE),
    double = sample(c(0.1, -2.5, 1e300, 1e-300, 3, -0.0, pi, 1 / 3), n, replace = TRUE),
    character = gen_string(n))
  # NA in any position, doubles included (written with strict = FALSE).
  if (n > 1 && runif(1) < 0.5) x[sample(n, 1)] <- NA
  x
}

gen_frame <- function(nrow) {
  ncol <- sample(1:4, 1)
  cols <- lapply(seq_len(ncol), function(j) gen_atomic(nrow))
  names(cols) <- make.unique(sample(c(hostile_strings, "id", "name"), ncol))
  df <- as.data.frame(cols, stringsAsFactors = FALSE, optional = TRUE)
  names(df) <- names(cols)
  df
}

gen_value <- function(depth = 0L) {
  kind <- if (depth >= 3L) sample(c("atomic", "scalar"), 1)
          else sample(c("atomic", "scalar", "named", "unnamed", "empty", "frame"), 1,
                      prob = c(3, 3, 3, 2, 1, 1))
  switch(kind,
    atomic = gen_atomic(sample(c(0L, 2L, 3L, 5L), 1)),
    scalar = gen_atomic(1L),
    named = {
      n <- sample(1:4, 1)
      x <- lapply(seq_len(n), function(i) gen_value(depth + 1L))
      names(x) <- make.unique(sample(c(hostile_strings, "k"), n))
      x
    },
    unnamed = lapply(seq_len(sample(1:4, 1)), function(i) gen_value(depth + 1L)),
    empty = sample(list(list(), integer(), character(), NULL), 1)[[1]],
    frame = gen_frame(sample(1:3, 1)))
}

# What the native layout gives back for `x`: the drifts documented in the
# README. Missing scalars and empty values come back NULL or list(); an
# array of one primitive kind (missing values allowed) comes back a vector;
# a data frame inside a value comes back as a list of row records, whole
# doubles in its cells as integers; names of vectors are dropped.
native_expected <- function(x) native_node(x)$value

# The node `x` is written as (null, scalar, array or object) and its value
# read back: an array's items simplify by what they were written as.
native_node <- function(x) {
  if (is.null(x)) return(list(kind = "null", value = NULL))
  if (is.data.frame(x)) {
    rows <- lapply(seq_len(nrow(x)), function(i) {
      row <- lapply(x, function(col) native_cell(col[i]))
      names(row) <- names(x)
      list(kind = "object", value = row)
    })
    return(native_array(rows))
  }
  if (is.list(x)) {
    if (!is.null(names(x))) {
      if (length(x) == 0L) return(list(kind = "null", value = NULL))
      out <- lapply(x, function(v) native_node(v)$value)
      names(out) <- names(x)
      out[vapply(out, is.null, logical(1))] <- list(NULL)
      return(list(kind = "object", value = out))
    }
    return(native_array(lapply(x, native_node)))
  }
  if (length(x) == 0L) return(list(kind = "array", value = list()))
  if (length(x) == 1L) {
    if (is.na(x)) return(list(kind = "null", value = NULL))
    return(list(kind = "scalar", value = unname(x)))
  }
  list(kind = "array", value = unname(x))
}

native_cell <- function(x) {
  if (is.na(x)) return(NULL)
  x <- unname(x)
  if (is.double(x) && x == trunc(x) && abs(x) <= 2147483647) x <- as.integer(x)
  x
}

# An array as the native reader simplifies it: items of one primitive kind
# (nulls allowed) become a vector, anything else stays a list.
native_array <- function(items) {
  if (length(items) == 0L) return(list(kind = "array", value = list()))
  kinds <- vapply(items, `[[`, character(1), "kind")
  values <- lapply(items, `[[`, "value")
  types <- unique(vapply(values[kinds == "scalar"], typeof, character(1)))
  if (all(kinds %in% c("scalar", "null")) && length(types) == 1L) {
    out <- vector(types, length(values))
    for (i in seq_along(values)) out[i] <- if (is.null(values[[i]])) NA else values[[i]]
    return(list(kind = "array", value = out))
  }
  list(kind = "array", value = values)
}

# What the TOON 4.0 layout gives back for `x`:
# from_toon(to_toon(x, format = "standard"), format = "standard"). `x` is
# mapped to the JSON model as to_toon() documents it, and the model read
# back as the TOON 4.0 readers document it. The model is kept as tagged
# lists: list(t = "null"), list(t = "bool", v), list(t = "num", v),
# list(t = "str", v), list(t = "arr", items), list(t = "obj", keys, values).
standard_expected <- function(x) json_to_r(r_to_json(x))

r_to_json <- function(x) {
  if (is.null(x)) return(list(t = "null"))
  if (is.data.frame(x)) {
    rows <- lapply(seq_len(nrow(x)), function(i) frame_row_json(x, i))
    return(list(t = "arr", items = rows))
  }
  if (is.list(x)) {
    items <- lapply(x, r_to_json)
    if (!is.null(names(x))) {
      keys <- names(x)
      keys[is.na(keys)] <- ""
      return(list(t = "obj", keys = keys, values = unname(items)))
    }
    return(list(t = "arr", items = unname(items)))
  }
  if (length(x) == 1L && !inherits(x, "AsIs")) return(scalar_json(x, 1L))
  list(t = "arr", items = lapply(seq_along(x), function(i) scalar_json(x, i)))
}

frame_row_json <- function(df, i) {
  keys <- names(df)
  keys[is.na(keys)] <- ""
  values <- lapply(df, function(col) {
    if (is.data.frame(col)) return(frame_row_json(col, i))
    if (is.list(col)) return(r_to_json(col[[i]]))
    # A matrix column gives each row the array of its row.
    if (is.matrix(col)) return(list(t = "arr", items = lapply(seq_len(ncol(col)), function(j) scalar_json(col[, j], i))))
    scalar_json(col, i)
  })
  list(t = "obj", keys = keys, values = unname(values))
}

scalar_json <- function(x, i) {
  if (is.factor(x)) x <- as.character(x)
  if (inherits(x, "Date")) x <- format(x, "%Y-%m-%d")
  if (inherits(x, "POSIXct")) {
    ms <- round(as.numeric(x) * 1000)
    whole <- format(as.POSIXct(floor(ms / 1000), origin = "1970-01-01", tz = "UTC"), "%Y-%m-%dT%H:%M:%S")
    x <- ifelse(ms %% 1000 == 0, paste0(whole, "Z"), sprintf("%s.%03dZ", whole, as.integer(ms %% 1000)))
    x[is.na(ms)] <- NA
  }
  v <- x[[i]]
  if (is.na(v)) return(list(t = "null"))
  if (is.logical(v)) return(list(t = "bool", v = v))
  if (is.numeric(v)) return(list(t = "num", v = as.double(v)))
  list(t = "str", v = enc2utf8(as.character(v)))
}

# A number read back: an integer when written as one (whole, no exponent)
# and within R's integers, a double otherwise.
json_number <- function(v) {
  if (v == trunc(v) && abs(v) < 1e21 && abs(v) <= 2147483647) return(as.integer(v))
  v
}

json_to_r <- function(node) {
  switch(node$t,
    null = NULL,
    bool = node$v,
    num = json_number(node$v),
    str = node$v,
    obj = {
      out <- lapply(node$values, json_to_r)
      names(out) <- node$keys
      out
    },
    arr = json_array(node$items))
}

json_array <- function(items) {
  if (length(items) == 0L) return(list())
  types <- vapply(items, `[[`, character(1), "t")
  if (all(types == "obj")) return(json_frame(items))
  if (any(types %in% c("arr", "obj"))) return(lapply(items, json_to_r))
  json_atomic(items) %||% lapply(items, json_to_r)
}

# Primitives of one kind (numbers together), nulls as NA; NULL when mixed.
json_atomic <- function(items) {
  types <- vapply(items, `[[`, character(1), "t")
  kinds <- unique(types[types != "null"])
  if (length(kinds) > 1L) return(NULL)
  if (length(kinds) == 0L) return(rep(NA, length(items)))
  values <- lapply(items, function(n) if (n$t == "null") NA else json_to_r(n))
  if (kinds == "num") {
    if (all(vapply(values, function(v) is.na(v) || is.integer(v), logical(1)))) {
      return(vapply(values, as.integer, integer(1)))
    }
    return(vapply(values, as.double, double(1)))
  }
  unlist(values)
}

# Objects (or nulls, rows NA throughout) as a data frame: the union of their
# keys in the order met, each column by the kind of its cells.
json_frame <- function(rows) {
  keys <- character()
  for (r in rows) if (r$t == "obj") keys <- union(keys, r$keys)
  cols <- lapply(keys, function(k) {
    cells <- lapply(rows, function(r) {
      if (r$t != "obj") return(list(t = "null"))
      at <- which(r$keys == k)
      if (length(at) == 0L) list(t = "null") else r$values[[at[length(at)]]]
    })
    types <- vapply(cells, `[[`, character(1), "t")
    if (any(types == "arr")) return(lapply(cells, json_to_r))
    if (any(types == "obj")) {
      if (all(types %in% c("obj", "null"))) return(json_frame(cells))
      return(lapply(cells, json_to_r))
    }
    json_atomic(cells) %||% lapply(cells, json_to_r)
  })
  names(cols) <- keys
  structure(cols, row.names = c(NA_integer_, -length(rows)), class = "data.frame")
}

# Data frames TOON 4.0 cannot always write as a table: atomic columns with
# list columns (elements of any generated value, NULL and NA included),
# matrix columns and data-frame columns beside them. At least one row.
gen_nested_frame <- function(nrow) {
  df <- gen_frame(nrow)
  extra <- sample(c("list", "list", "matrix", "frame"), sample(1:3, 1), replace = TRUE)
  for (k in seq_along(extra)) {
    name <- paste0(sample(c("l", "m", "g", "tags", "a b", "#x"), 1), k)
    df[[name]] <- switch(extra[[k]],
      list = lapply(seq_len(nrow), function(i) {
        if (runif(1) < 0.15) return(sample(list(NULL, NA), 1)[[1]])
        gen_value(2L)
      }),
      matrix = matrix(gen_atomic(nrow * 2L), nrow),
      frame = {
        inner <- gen_frame(nrow)
        names(inner) <- make.unique(sample(c("x", "y", "z"), ncol(inner), replace = TRUE))
        inner
      })
  }
  df
}

# What read_toon_df(format = "standard") gives back for a frame
# write_toon_df(format = "standard") wrote: where TOON 4.0 writes the rows
# as a table (every row an object of the same keys, each field all
# primitives or all non-empty objects that qualify in turn), the table's
# columns, nested fields flattened; otherwise the columns of the list
# items, a field holding an array or an object in any row a list column.
standard_frame_expected <- function(df) {
  rows <- lapply(seq_len(nrow(df)), function(i) frame_row_json(df, i))
  columns <- if (json_tabular(rows)) table_columns(rows, "") else item_columns(rows)
  structure(columns, row.names = c(NA_integer_, -nrow(df)), class = "data.frame")
}

json_tabular <- function(objects) {
  if (!length(objects) || !all(vapply(objects, function(o) o$t == "obj" && length(o$keys) > 0L, NA))) {
    return(FALSE)
  }
  keys <- objects[[1L]]$keys
  if (anyDuplicated(keys)) return(FALSE)
  for (o in objects) if (length(o$keys) != length(keys) || !setequal(o$keys, keys)) return(FALSE)
  for (k in keys) {
    cells <- lapply(objects, function(o) o$values[[match(k, o$keys)]])
    types <- vapply(cells, `[[`, character(1), "t")
    if (all(types %in% c("null", "bool", "num", "str"))) next
    if (!all(types == "obj") || !json_tabular(cells)) return(FALSE)
  }
  TRUE
}

table_columns <- function(objects, prefix) {
  out <- list()
  for (k in objects[[1L]]$keys) {
    cells <- lapply(objects, function(o) o$values[[match(k, o$keys)]])
    if (cells[[1L]]$t == "obj") {
      out <- c(out, table_columns(cells, paste0(prefix, k, ".")))
    } else {
      out[[length(out) + 1L]] <- infer_cells(cells)
      names(out)[length(out)] <- paste0(prefix, k)
    }
  }
  out
}

item_columns <- function(objects) {
  keys <- character()
  for (o in objects) keys <- union(keys, o$keys)
  columns <- lapply(keys, function(k) {
    cells <- lapply(objects, function(o) {
      at <- which(o$keys == k)
      if (length(at)) o$values[[at[length(at)]]] else list(t = "null")
    })
    types <- vapply(cells, `[[`, character(1), "t")
    if (any(types %in% c("arr", "obj"))) return(lapply(cells, json_to_r))
    infer_cells(cells)
  })
  names(columns) <- keys
  columns
}

# Primitive cells as the column builder types them: the widest kind met
# (logical < integer < double < character), booleans as 1 and 0 in a
# numeric column, and in a character column numbers and booleans by the text
# TOON 4.0 writes for them.
infer_cells <- function(cells) {
  types <- vapply(cells, `[[`, character(1), "t")
  values <- lapply(cells, json_to_r)
  rank <- vapply(seq_along(cells), function(i) {
    switch(types[[i]], null = 0L, bool = 1L, str = 4L, if (is.integer(values[[i]])) 2L else 3L)
  }, integer(1))
  top <- max(0L, rank)
  cell <- function(i, f, na) if (types[[i]] == "null") na else f(values[[i]])
  n <- length(cells)
  switch(top + 1L,
    rep(NA, n),
    vapply(seq_len(n), cell, logical(1), f = identity, na = NA),
    vapply(seq_len(n), cell, integer(1), f = as.integer, na = NA_integer_),
    vapply(seq_len(n), cell, double(1), f = as.double, na = NA_real_),
    vapply(seq_len(n), cell, character(1), f = function(v) {
      if (is.character(v)) v else if (is.logical(v)) tolower(as.character(v))
      else as.character(to_toon(v, format = "standard"))
    }, na = NA_character_))
}

# What read_toon_df(format = "native") gives back for a frame of atomic
# columns write_toon_df(format = "native") wrote: whole-number doubles as
# integers, columns of NA only as logical.
native_frame_expected <- function(df) {
  for (j in seq_along(df)) {
    col <- df[[j]]
    seen <- col[!is.na(col)]
    if (!length(seen)) {
      df[[j]] <- rep(NA, length(col))
    } else if (is.double(col) && all(seen == trunc(seen)) && all(abs(seen) <= 2147483647)) {
      df[[j]] <- as.integer(col)
    }
  }
  df
}
