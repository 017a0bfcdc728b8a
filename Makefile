# The two everyday commands are `make run` and `make test`; see README.md.
WERROR := $(if $(filter true,$(CI)),ON,OFF)
# Most tests wait on files, servers and windows more than they compute: two at a time per core.
TEST_JOBS ?= $(shell echo $$(( $$(nproc) * 2 )))

.PHONY: deps configure build run test bench asan-test

deps:
	tools/bootstrap

configure: deps
	cmake --preset default -DPENWRIGHT_WERROR=$(WERROR) >/dev/null

build: configure
	cmake --build --preset default

run: build
	build/penwright

test: build
	ctest --preset default -j $(TEST_JOBS)
ifeq ($(CI),true)
	$(MAKE) asan-test
endif

asan-test: deps
	cmake --preset asan -DPENWRIGHT_WERROR=$(WERROR) >/dev/null
	cmake --build --preset asan
	ctest --preset asan -j $(TEST_JOBS)

bench: build
	build/bench/penwright-bench $(BENCH_ARGS)
