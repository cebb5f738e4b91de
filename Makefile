# Developer entry points. `make test` is the one command that runs every test.

R ?= R
RSCRIPT ?= Rscript
JOBS ?= 2
NATIVE_BUILD ?= native/build
# Set RLIB to install into and test from a library of your own (for example
# when several checkouts are tested at once); empty means R's default library.
RLIB ?=
ifneq ($(RLIB),)
INSTALL_LIB = --library="$(RLIB)"
R_ENV = R_LIBS="$(RLIB)"
else
INSTALL_LIB =
R_ENV =
endif

.PHONY: all install test native-test r-test gctorture docs check clean

all: install

# Header changes are not tracked by R's build, so start from clean objects.
clean:
	find src -name '*.o' -delete
	rm -f src/*.so src/*.dll

install: clean
	R_MAKEVARS_USER="$(CURDIR)/dev/Makevars.warnings" MAKEFLAGS=-j$(JOBS) $(R) CMD INSTALL --no-multiarch $(INSTALL_LIB) .
	find src -name '*.o' -delete
	rm -f src/*.so

native-test:
	cmake -S native -B $(NATIVE_BUILD) -DCMAKE_BUILD_TYPE=Debug >/dev/null
	cmake --build $(NATIVE_BUILD) -j $(JOBS)
	$(NATIVE_BUILD)/native_tests

r-test: install
	$(R_ENV) $(RSCRIPT) dev/run-tests.R

# The R suite's key cases under gctorture(TRUE); slow.
gctorture: install
	WRENFOLD_GCTORTURE=1 $(R_ENV) $(RSCRIPT) dev/run-tests.R gctorture

test: native-test r-test

docs: install
	$(R_ENV) $(RSCRIPT) -e 'roxygen2::roxygenise(load_code = roxygen2::load_installed)'
