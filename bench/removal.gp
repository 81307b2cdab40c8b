# Time per file against the size of the tree, one line per contender.
# Called by bench/run with data=, output=, bits= (of the build) and where=
# (the prefix's file system) set.
set terminal pngcairo size 900,560 font ",11"
set output output
set title sprintf("Folder-tree removal under Wine (%s-bit build, prefix on %s): time per file", bits, where)
set xlabel "files in the tree"
set ylabel "microseconds per file (median, log scale)"
set logscale x
set xtics ("1,000" 1000, "10,000" 10000, "50,000" 50000)
set xrange [700:70000]
set logscale y
set yrange [*:*]
set ytics (2, 5, 10, 20, 50, 100, 200, 500, 1000, 2000, 5000)
set key outside right top
set grid ytics mytics
plot data using 1:2 with linespoints lw 2 pt 7 title "Kestrelvin", \
     data using 1:3 with linespoints lw 2 pt 13 title "checked floor", \
     data using 1:4 with linespoints lw 2 pt 5 title "cmd rd /s /q (64-bit cmd)", \
     data using 1:5 with linespoints lw 2 pt 9 title "Win32 floor", \
     data using 1:6 with linespoints lw 2 pt 11 title "rm -rf"
