# Zavrikon: build, run and test. Each target first installs the Debian packages it needs.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

# The default build configures the tests too, so GoogleTest is a build package.
PKGS_BUILD := cmake ninja-build g++ libfreetype-dev libfontconfig-dev libpng-dev fonts-dejavu-core libfltk1.3-dev \
  libgtest-dev
PKGS_PACKAGE := dpkg-dev file
PKGS_TEST := xvfb xdotool openbox libwmf-bin imagemagick librsvg2-bin x11-utils desktop-file-utils man-db \
  lintian appstream chromium python3 python3-html5lib $(PKGS_PACKAGE)
PKGS_FUZZ := clang libclang-rt-14-dev
PKGS_BENCH := python3-pandas python3-matplotlib chromium
SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

.PHONY: all build test run deps deps-test deps-fuzz deps-bench clean bench bench-data fuzz install uninstall deb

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

deps-fuzz:
	$(call install_missing,$(PKGS_BUILD) $(PKGS_FUZZ))

deps-bench:
	$(call install_missing,$(PKGS_BUILD) $(PKGS_BENCH))

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)

build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

# The same tests again in a build under AddressSanitizer (its LeakSanitizer included) and
# UndefinedBehaviorSanitizer. A report ends its process with its own exit code, so a leak in a
# renderer run fails that run's test too. The tests of the real window under Xvfb (label gui) run
# in the first build only, and so do those in headless Chromium (label browser; a machine without
# Chromium leaves them out by name: ctest -LE browser).
ASAN_BUILD ?= build-asan
SANITIZE_ENV := ASAN_OPTIONS=detect_leaks=1:exitcode=86:strict_string_checks=1:detect_stack_use_after_return=1 \
  LSAN_OPTIONS=exitcode=86 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1:exitcode=87

$(ASAN_BUILD)/build.ninja:
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DZAVRIKON_SANITIZE=address,undefined,float-cast-overflow $(CMAKE_FLAGS)

test: deps-test $(BUILD)/build.ninja $(ASAN_BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	$(SANITIZE_ENV) ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS) -LE 'gui|browser'

# Installs the programs, the menu entry, the icons, the manual pages and the examples under
# $(DESTDIR)$(PREFIX), through sudo when that folder is not yours to write.
PREFIX ?= /usr/local
DESTDIR ?=

install: build
	@dest="$(DESTDIR)$(PREFIX)"; probe="$$dest"; \
	while [ ! -e "$$probe" ]; do probe=$$(dirname "$$probe"); done; \
	sudo=""; [ -w "$$probe" ] || sudo="$(SUDO)"; \
	echo "Installing into $$dest"; \
	$$sudo env DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)" --strip && \
	sed 's|^|$(DESTDIR)|' $(BUILD)/install_manifest.txt > $(INSTALLED)

# Removes what the last `make install` put in place, DESTDIR included. Its list of files is kept
# apart from CMake's own, which every install (the tests' too) writes afresh.
INSTALLED := $(BUILD)/installed-files.txt

uninstall:
	@[ -f $(INSTALLED) ] || { echo "Nothing to uninstall: $(INSTALLED) is missing"; exit 1; }; \
	sudo=""; while read -r f; do [ -w "$$(dirname "$$f")" ] || sudo="$(SUDO)"; done < $(INSTALLED); \
	xargs -d '\n' $$sudo rm -fv < $(INSTALLED) && rm -f $(INSTALLED)

# The Debian package, zavrikon_VERSION-1_ARCH.deb in $(BUILD), from the same rules as install.
deb: build
	$(call install_missing,$(PKGS_PACKAGE))
	cd $(BUILD) && cpack -G DEB
	@ls -1 $(BUILD)/zavrikon_*.deb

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

# The benchmark: a Release build of its own, large solution files generated once (two of 1 GB, with
# more orders: mind the disk), then one run that prints every figure with the load average: the
# readers on both record layouts (bare numbers, and the padded columns study programs write), whole
# and by the index, the dialogs' fills, Redraw and paint, the renderer's whole job beside nine
# page-cache reads of its file and bench/peer.py (pandas + numpy + matplotlib, Debian's python3),
# and the Add command in the program at 100 MB and 1 GB; the report, and the report at 100 MB and
# 1 GB beside bench/report_peer.py (pandas); the importer on two generated 100 MB OpenDSS
# exports beside bench/import_peer.py (pandas); and the report's web page of a 30,000-bus study,
# written and opened in headless Chromium (bench/page_bench.py).
# BENCH_FILES: KIND:MEGABYTES:LAYOUT:ORDERS each, written to KIND_MEGABYTES[_padded].csv.
BENCH_BUILD ?= build-bench
BENCH_DATA := $(BENCH_BUILD)/data
BENCH_PYTHON ?= /usr/bin/python3
BENCH_FILES := vsoln:100:bare:49 isoln:100:bare:49 zsoln:100:bare:49 vsoln:10:bare:49 \
  vsoln:100:padded:50 isoln:100:padded:49 zsoln:100:padded:49 vsoln:10:padded:25 vsoln:40:padded:25 \
  vsoln:1000:padded:446 vsoln:1000:bare:500

bench-data: deps-bench
	cmake -S . -B $(BENCH_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DZAVRIKON_TESTS=OFF -DZAVRIKON_GUI=OFF
	cmake --build $(BENCH_BUILD) -j $(JOBS) --target zavrikon-gen zavrikon-gen-export zavrikon-bench zavrikon-render
	@mkdir -p $(BENCH_DATA); \
	for f in $(BENCH_FILES); do \
	  kind=$$(echo $$f | cut -d: -f1); mb=$$(echo $$f | cut -d: -f2); \
	  layout=$$(echo $$f | cut -d: -f3); orders=$$(echo $$f | cut -d: -f4); \
	  out=$(BENCH_DATA)/$${kind}_$${mb}$$([ $$layout = padded ] && echo _padded).csv; \
	  [ -s $$out ] || { echo "Generating $$out"; \
	    $(BENCH_BUILD)/zavrikon-gen $$kind $$mb $$out.part $$layout $$orders && mv $$out.part $$out; } || exit 1; \
	done; \
	for e in export_100:1 export_100_b:2; do \
	  out=$(BENCH_DATA)/$$(echo $$e | cut -d: -f1).csv; \
	  [ -s $$out ] || { echo "Generating $$out"; \
	    $(BENCH_BUILD)/zavrikon-gen-export 100 $$out.part 25 $$(echo $$e | cut -d: -f2) && mv $$out.part $$out; } || exit 1; \
	done
bench: bench-data
	$(BENCH_BUILD)/zavrikon-bench $(BENCH_DATA) $(BENCH_BUILD)/zavrikon-render \
	  "$(BENCH_PYTHON) $(abspath bench/peer.py)"
	cmake --build $(BENCH_BUILD) -j $(JOBS) --target zavrikon-report zavrikon-import
	$(BENCH_PYTHON) bench/report_bench.py $(BENCH_BUILD) $(BENCH_DATA) $(BENCH_PYTHON)
	$(BENCH_PYTHON) bench/page_bench.py $(BENCH_BUILD) $(BENCH_DATA)
	$(BENCH_PYTHON) bench/import_bench.py $(BENCH_BUILD) $(BENCH_DATA) $(BENCH_PYTHON)

# libFuzzer targets in a clang build of their own, each run for FUZZ_SECONDS with FUZZ_JOBS
# processes; what fails is kept in fuzz/regressions/, which `make test` replays.
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_JOBS ?= 1

$(FUZZ_BUILD)/build.ninja:
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -G Ninja -DZAVRIKON_FUZZ=ON \
	  -DZAVRIKON_SANITIZE=address,undefined -DZAVRIKON_TESTS=OFF -DZAVRIKON_GUI=OFF

fuzz: deps-fuzz $(FUZZ_BUILD)/build.ninja
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_textinput fuzz_readers fuzz_commands fuzz_metafile fuzz_import \
	  fuzz_report
	fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_SECONDS) $(FUZZ_JOBS)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)
