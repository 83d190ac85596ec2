#!/usr/bin/env bash
# Prints the performance aims next to the figures of one benchmark run (the output of the
# bench_* programs, given as a file). Figures missing from a filtered run show as "-".
set -euo pipefail
awk '
  function val(key,   i, n, f) { n = split($0, f, /[ =]+/); for (i = 1; i < n; i++) if (f[i] == key) return f[i + 1]; return "" }
  /^BM_LevelStep\/10000\//  { v["step10k"] = val("ratio") }
  /^BM_LevelStep\/1000\//   { v["step1k"] = val("ratio") }
  /^BM_Growth\//            { v["growth"] = val("growth") }
  /^BM_LevelFrame\/1\//     { v["frame1"] = val("ratio") }
  /^BM_LevelFrame\/10\//    { v["frame10"] = val("ratio") }
  /^BM_EventOverCopyPlusBase64/ { v["event"] = val("ratio") }
  /^BM_Awake\/10000\//      { v["awake"] = val("ratio") }
  /^BM_IdleLevelDrawn\//    { v["drawn"] = val("ratio") }
  /^BM_MainThreadPerPictureVsBareDecode\/1\// { v["video"] = val("main_vs_decode") }
  function row(name, key, aim,   x, met) {
    x = (key in v && v[key] != "") ? v[key] : "-"
    met = x == "-" ? "" : (x + 0 <= aim ? "met" : "not met")
    printf "| %-72s | %8s | <= %-5s | %-7s |\n", name, x, aim, met
  }
  END {
    print ""
    printf "| %-72s | %8s | %-8s | %-7s |\n", "figure (ratios in this run)", "value", "aim", ""
    row("physics step, 10,000 resting boxes + 3 moving triggers, vs bare Bullet", "step10k", 0.12)
    row("same at 1,000", "step1k", 0.3)
    row("growth of our step from 1,000 to 10,000 resting boxes", "growth", 6)
    row("30 % of 10,000 bodies awake vs bare Bullet with the same awake", "awake", 1.05)
    row("first level frame (no drawing) vs bare Bullet, 1x objects", "frame1", 1.15)
    row("first level frame (no drawing) vs bare Bullet, 10x objects", "frame10", 1.15)
    row("idle level frame drawn at 540x960 vs bare instanced drawing of its meshes", "drawn", 1.2)
    row("telemetry event vs copy + Base64", "event", 1.5)
    row("video: main-thread cost per picture with the renderer vs bare decode", "video", 2)
  }' "$1"
