# The two front-door commands are `make play` and `make test`; see README.md.
# cmake --build runs make again below this one: its "Entering directory" lines say nothing here.
MAKEFLAGS += --no-print-directory

BUILD      ?= build
ASAN_BUILD ?= build-asan
WEB_BUILD  ?= build-web
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=

.PHONY: all deps build build-all play test test-release test-asan bench fuzz clean \
  install uninstall package docs

FUZZ_SECONDS ?= 60
# Empty: every target of tests/fuzz, each for its share of FUZZ_SECONDS.
FUZZ_TARGETS ?=

all: build

PREFIX ?= /usr/local

# What the tests need besides the build; `make play` installs only the build's own packages.
deps:
	@scripts/install-deps.sh build test window-test video-test install-test image-tools package

# `make play` and `make test` share the release tree. A new tree is made without the tests and
# the benchmarks, so that playing needs neither GoogleTest nor Google Benchmark; `make test`
# switches them on, and they stay on: `make build` never switches them off, and builds only
# what playing and `make install` need (the playable target) whichever they are.
NEW_TREE_FLAGS = $(if $(wildcard $(BUILD)/CMakeCache.txt),,-DBOUNCE_TESTS=OFF -DBOUNCE_BENCH=OFF)

build:
	@scripts/install-deps.sh build
	@cmake --preset release -B $(BUILD) $(NEW_TREE_FLAGS) $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target playable

# Everything, the tests and benchmarks included.
build-all:
	@scripts/install-deps.sh build test
	cmake --preset release -B $(BUILD) -DBOUNCE_TESTS=ON -DBOUNCE_BENCH=ON $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

play: build
	@scripts/play.sh $(BUILD)

test: deps test-release test-asan test-web

test-release: deps build-all
	ctest --preset release --test-dir $(BUILD) -j $(JOBS)

test-asan: deps
	cmake --preset asan -B $(ASAN_BUILD) $(CMAKE_FLAGS)
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	ctest --preset asan --test-dir $(ASAN_BUILD) -j $(JOBS)

bench: build-all
	$(BUILD)/bench/bounce_bench

# The README's, the man page's and the web page's sections that the options, keys and exit status
# tables make (host/session/option_docs.h), written again after a row changed.
docs:
	@scripts/install-deps.sh build
	@cmake --preset release -B $(BUILD) $(NEW_TREE_FLAGS) $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target make_docs
	$(BUILD)/host/docs/make_docs README.md dist/bounce.6.in host/web/index.html

fuzz: deps
	@scripts/install-deps.sh fuzz
	scripts/fuzz.sh $(FUZZ_SECONDS) $(FUZZ_TARGETS)

# DESTDIR is honoured, as cmake --install does.
install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix $(PREFIX)

uninstall:
	DESTDIR="$(DESTDIR)" cmake --build $(BUILD) --target uninstall

# The packages bounce and bounce-video are built in a tree of their own, for /usr with the game
# in /usr/games, and land in $(BUILD).
PACKAGE_BUILD ?= $(BUILD)/package
package:
	@scripts/install-deps.sh build package
	scripts/package.sh $(PACKAGE_BUILD) $(BUILD) $(JOBS) $(CMAKE_FLAGS)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)

.PHONY: media

# The README's animated preview, which the game makes itself from a demo key script: the same
# pictures and keys give the same file byte for byte. --stop-at ends the run with status 124.
media: build
	$(BUILD)/host/bounce --headless --dir $(BUILD)/data --keys media/demo.keys --stop-at 7000 \
	  --video media/preview.gif --video-size 320x240 || [ $$? -eq 124 ]

.PHONY: web web-play test-web

web: build
	@scripts/install-deps.sh web
	scripts/web-build.sh $(BUILD) $(WEB_BUILD)

# LAN=1 serves on every address of the machine, for a phone on the same network; PORT=N a fixed
# port.
LAN  ?=
PORT ?= 0
web-play: web
	@scripts/web-play.sh $(WEB_BUILD) $(PORT) $(if $(LAN),--lan)

# The browser tests also read the recordings with ffprobe and ffmpeg, and play real photographs.
test-web: web
	@scripts/install-deps.sh video-test image-tools
	scripts/web-test.sh $(BUILD) $(WEB_BUILD)
