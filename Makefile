# The two set-up commands: `make run` (the translator) and `make test` (the whole suite).
BUILD ?= build
JOBS  ?= $(shell nproc)
CMAKE_FLAGS ?=
TSAN_TESTS ?= Socket|Thread|HandOver|Tcp|Vsl4|tcp

.PHONY: all deps configure build test run bench asan tsan fuzz clean format format-check

all: build

deps:
	scripts/install-deps

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)

configure: $(BUILD)/build.ninja

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: deps
	$(MAKE) build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 600

# `make run` builds only what it starts: the translator and its word model (or, in a build
# without the GUI, the shell); `make test` builds the rest.
RUN_TARGETS = $(shell ninja -C $(BUILD) -t targets all 2>/dev/null | grep -q '^lomvar:' \
                && echo lomvar words_model || echo zbsh)

run: deps configure
	cmake --build $(BUILD) -j $(JOBS) --target $(RUN_TARGETS)
	@if [ -x $(BUILD)/bin/lomvar ]; then $(BUILD)/bin/lomvar; else $(BUILD)/bin/zbsh; fi

bench:
	scripts/install-deps bench
	cmake -S . -B $(BUILD)-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_BENCHMARKS=ON \
	  -DBUILD_TESTING=OFF -DBUILD_GUI=ON
	cmake --build $(BUILD)-bench -j $(JOBS)
	@for b in $(BUILD)-bench/bench/*; do \
	  if [ -f $$b ] && [ -x $$b ]; then \
	    echo "== $$b"; $$b --benchmark_repetitions=5 --benchmark_report_aggregates_only=true || exit 1; \
	  fi; \
	done

# The suite under AddressSanitizer + UndefinedBehaviorSanitizer, and the threaded code under
# ThreadSanitizer, each in a build folder of its own.
asan: deps
	cmake -S . -B $(BUILD)-asan -G Ninja -DSANITIZE=ON -DBUILD_GUI=ON
	cmake --build $(BUILD)-asan -j $(JOBS)
	cd $(BUILD)-asan && ctest --output-on-failure -j $(JOBS) --timeout 900

# The word-mode fuzz targets and the evaluator's (through zbsh) under libFuzzer (clang, ASan, UBSan), FUZZ_SECONDS each, starting
# from the committed corpora; new inputs go to $(BUILD)-fuzz/corpus/, crashes to $(BUILD)-fuzz/.
FUZZ_SECONDS ?= 60
FUZZ_TARGETS = convert model_file personal_lexicon composer
fuzz:
	scripts/install-deps fuzz
	cmake -S . -B $(BUILD)-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DBUILD_FUZZERS=ON \
	  -DBUILD_TESTING=OFF -DBUILD_GUI=OFF
	cmake --build $(BUILD)-fuzz -j $(JOBS) $(addprefix --target fuzz_,$(FUZZ_TARGETS)) \
	  --target words_test_model --target fuzz_zbsh
	@for t in $(FUZZ_TARGETS); do \
	  mkdir -p $(BUILD)-fuzz/corpus/$$t && echo "== fuzz_$$t" && \
	  (cd $(BUILD)-fuzz && ./bin/fuzz_$$t -max_total_time=$(FUZZ_SECONDS) -max_len=32768 \
	    corpus/$$t $$(if [ $$t = composer ]; then echo $(CURDIR)/ime/ibus/fuzz_corpus; \
	    else echo $(CURDIR)/words/fuzz/corpus/$$t; fi)) || exit 1; \
	done
	mkdir -p $(BUILD)-fuzz/corpus/zbsh && echo "== fuzz_zbsh"
	cd $(BUILD)-fuzz && ./bin/fuzz_zbsh -max_total_time=$(FUZZ_SECONDS) -timeout=10 \
	  -close_fd_mask=3 corpus/zbsh $(CURDIR)/tools/zbsh/fuzz_corpus $(CURDIR)/tests/scripts

tsan: deps
	cmake -S . -B $(BUILD)-tsan -G Ninja -DSANITIZE_THREAD=ON -DBUILD_GUI=OFF
	cmake --build $(BUILD)-tsan -j $(JOBS)
	cd $(BUILD)-tsan && ctest --output-on-failure -j $(JOBS) --timeout 900 -R '$(TSAN_TESTS)'

# The committed .clang-format applied to every tracked C++ file: `format` rewrites them,
# `format-check` lists the files that differ and fails when there is one.
CXX_SOURCES = $(shell git ls-files '*.cpp' '*.h')

format:
	clang-format -i $(CXX_SOURCES)

format-check:
	@if out=$$(clang-format --dry-run --Werror $(CXX_SOURCES) 2>&1); then \
	  echo "format-check: clean"; \
	else \
	  files=$$(echo "$$out" | grep -oE '^[^ :]+\.(cpp|h):[0-9]+:' | cut -d: -f1 | sort -u); \
	  if [ -n "$$files" ]; then echo "format-check: differ from .clang-format (make format):"; \
	    echo "$$files"; else echo "$$out"; fi; \
	  exit 1; \
	fi

clean:
	rm -rf $(BUILD) $(BUILD)-bench $(BUILD)-asan $(BUILD)-tsan $(BUILD)-fuzz
