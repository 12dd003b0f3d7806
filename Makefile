# Zavrikon: build, run and test. Each target first installs the Debian packages it needs.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

PKGS_BUILD := cmake ninja-build g++ libfreetype-dev fonts-dejavu-core libfltk1.3-dev
PKGS_TEST := libgtest-dev xvfb xdotool libwmf-bin imagemagick x11-utils
SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

.PHONY: all build test run deps deps-test clean bench

all: build

# Installs what is missing, and only that: quick when everything is there.
define install_missing
	@missing=""; for p in $(1); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q "ok installed" || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "Installing:$$missing"; \
	  $(SUDO) apt-get update -qq && DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -qq $$missing; \
	fi
endef

deps:
	$(call install_missing,$(PKGS_BUILD))

deps-test:
	$(call install_missing,$(PKGS_BUILD) $(PKGS_TEST))

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)

build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

test: deps-test $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# With a display: the window, started in examples/ so that the open dialog begins among the example
# studies. Without one: the example charts drawn to bitmaps by the headless renderer.
RUN_OUT := $(abspath $(BUILD))/examples

run: build
	@if [ -n "$$DISPLAY" ]; then \
	  cd examples && exec "$(abspath $(BUILD))/zavrikon"; \
	fi; \
	render="$(abspath $(BUILD))/zavrikon-render"; mkdir -p "$(RUN_OUT)"; \
	echo "No display (DISPLAY is not set): drawing the example charts with zavrikon-render instead."; \
	$$render --kind vsoln examples/feeder_f2_vsoln.csv --plot 3:v --plot 3:i --plot 4:v \
	  --export "$(RUN_OUT)/feeder_f2_vsoln.bmp" && \
	$$render --kind isoln examples/feeder_f2_isoln.csv --plot 2,3 --plot 2,4 \
	  --export "$(RUN_OUT)/feeder_f2_isoln.bmp" && \
	$$render --kind zsoln examples/feeder_f2_zsoln.csv --plot 4,4 --plot 3,3 \
	  --export "$(RUN_OUT)/feeder_f2_zsoln.bmp" && \
	echo "The charts are in $(RUN_OUT):" && ls -1 "$(RUN_OUT)"/*.bmp

# The benchmark: a Release build of its own, large solution files generated once (about 100 MB each),
# then one run that prints every figure.
BENCH_BUILD ?= build-bench
BENCH_DATA := $(BENCH_BUILD)/data

bench: deps
	cmake -S . -B $(BENCH_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DZAVRIKON_TESTS=OFF -DZAVRIKON_GUI=OFF
	cmake --build $(BENCH_BUILD) -j $(JOBS) --target zavrikon-gen zavrikon-bench zavrikon-render
	@mkdir -p $(BENCH_DATA); \
	for f in vsoln:100 isoln:100 zsoln:100 vsoln:10; do \
	  kind=$${f%%:*}; mb=$${f##*:}; out=$(BENCH_DATA)/$${kind}_$${mb}.csv; \
	  [ -s $$out ] || { echo "Generating $$out"; $(BENCH_BUILD)/zavrikon-gen $$kind $$mb $$out.part && mv $$out.part $$out; } || exit 1; \
	done
	$(BENCH_BUILD)/zavrikon-bench $(BENCH_DATA) $(BENCH_BUILD)/zavrikon-render

clean:
	rm -rf $(BUILD)
