#!/usr/bin/python3
"""Draws the event analysis's detection rate and position error against the
local SNR (30 dB down to 0 dB) over the seeded simulated links of the
accuracy tests, on the calibrated simulator and on the plain one, into
docs/analysis-curves.png, and writes the figures' table into
docs/analysis.md between its analysis-curves markers.

    /usr/bin/python3 scripts/analysis_curves.py [BUILD_DIR]

BUILD_DIR (default build/ci) holds the built tests/otdr/analysis_curves.
Needs Debian's python3-matplotlib. Run by hand to refresh the picture.
"""
import csv
import io
import pathlib
import re
import subprocess
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

ROOT = pathlib.Path(__file__).resolve().parent.parent
PICTURE = ROOT / "docs" / "analysis-curves.png"
TABLE_PAGE = ROOT / "docs" / "analysis.md"
BEGIN, END = "<!-- analysis-curves -->", "<!-- /analysis-curves -->"


def measured(build_dir):
    program = pathlib.Path(build_dir) / "tests" / "otdr" / "analysis_curves"
    output = subprocess.run([str(program)], check=True, capture_output=True, text=True).stdout
    rows = list(csv.DictReader(io.StringIO(output)))
    for row in rows:
        for key in row:
            row[key] = float(row[key])
    return rows


def draw(rows):
    figure, (rates, errors) = plt.subplots(1, 2, figsize=(11, 4.4))
    false = rates.twinx()
    for calibrated, style, name in ((1.0, "-", "calibrated"), (0.0, "--", "plain")):
        part = [r for r in rows if r["calibrated"] == calibrated]
        snr = [r["snr_db"] for r in part]
        rates.plot(snr, [100.0 * r["splices_found"] / r["splices"] for r in part], "o" + style, color="tab:blue",
                   label=f"non-reflective, 0.1 to 1.5 dB ({name})")
        rates.plot(snr, [100.0 * r["reflections_found"] / r["reflections"] for r in part], "s" + style,
                   color="tab:orange", label=f"reflective, -65 to -14 dB ({name})")
        shift = -0.35 if calibrated else 0.35
        false.bar([x + shift for x in snr], [r["false_per_100km"] for r in part], width=0.7, alpha=0.25 if calibrated
                  else 0.12, color="tab:red")
        errors.plot(snr, [r["short_pulse_rmse_m"] for r in part], "o" + style, color="tab:blue",
                    label=f"every event, pulses up to 300 ns [m] ({name})")
        errors.plot(snr, [r["splice_rmse_m"] for r in part], "^" + style, color="tab:green",
                    label=f"non-reflective, pulses up to 300 ns [m] ({name})")
        errors.plot(snr, [r["reflective_rmse"] for r in part], "s" + style, color="tab:orange",
                    label=f"reflective [resolutions] ({name})")
    rates.axhline(99.0, color="grey", lw=0.8, ls=":")
    rates.set_xlabel("local SNR [dB]")
    rates.set_ylabel("events detected [%]")
    rates.set_ylim(0, 102)
    rates.invert_xaxis()
    rates.grid(alpha=0.3)
    false.set_ylabel("false events per 100 km (calibrated dark, plain light)", color="tab:red")
    rates.legend(loc="lower left", fontsize="small")
    errors.set_xlabel("local SNR [dB]")
    errors.set_ylabel("position RMSE")
    errors.invert_xaxis()
    errors.grid(alpha=0.3)
    errors.legend(loc="upper left", fontsize="small")
    figure.suptitle("Event analysis on seeded simulated links (pulses 5 ns to 1 us, spacings 0.08 to 5 m), "
                    "calibrated and plain simulator")
    figure.tight_layout()
    PICTURE.parent.mkdir(exist_ok=True)
    figure.savefig(PICTURE, dpi=110)


def table(rows):
    lines = [
        "| simulator | local SNR | non-reflective found | reflective found | false per 100 km "
        "| position RMSE, pulses <= 300 ns | reflective RMSE |",
        "|---|---:|---:|---:|---:|---:|---:|",
    ]
    for r in rows:
        lines.append(
            f"| {'calibrated' if r['calibrated'] else 'plain'} | {r['snr_db']:.0f} dB "
            f"| {r['splices_found']:.0f}/{r['splices']:.0f} "
            f"| {r['reflections_found']:.0f}/{r['reflections']:.0f} | {r['false_per_100km']:.2f} "
            f"| {r['short_pulse_rmse_m']:.2f} m | {r['reflective_rmse']:.2f} resolutions |"
        )
    return "\n".join(lines)


def write_table(rows):
    text = TABLE_PAGE.read_text()
    pattern = re.compile(re.escape(BEGIN) + ".*?" + re.escape(END), re.S)
    if not pattern.search(text):
        sys.exit(f"{TABLE_PAGE.relative_to(ROOT)} has no {BEGIN} ... {END} markers")
    TABLE_PAGE.write_text(pattern.sub(lambda _: f"{BEGIN}\n{table(rows)}\n{END}", text))


def main():
    rows = measured(sys.argv[1] if len(sys.argv) > 1 else ROOT / "build" / "ci")
    draw(rows)
    write_table(rows)
    print(f"wrote {PICTURE.relative_to(ROOT)} and the table in {TABLE_PAGE.relative_to(ROOT)}")


if __name__ == "__main__":
    main()
