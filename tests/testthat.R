library(testthat)
library(wrenfold)

test_check("wrenfold")
