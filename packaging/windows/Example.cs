// Calls MEASQELM.dll and FILEQELM.dll from C#: the records as sequential
// structs with the C layout of 32-bit Windows, the functions through
// DllImport with their decorated names and the __stdcall convention.
// Build it for x86 (the DLLs are 32-bit), e.g. csc -platform:x86 Example.cs,
// and run it with the two DLLs beside it.
using System;
using System.Runtime.InteropServices;

[StructLayout(LayoutKind.Sequential)]
public struct SegmentEntry  // 28 bytes
{
    public short levelOffset;
    public int firstIndex;
    public int lastIndex;
    public short countA;
    public short countB;
    public uint countC;
    public int baseline;
    public short countD;
    public ushort scaleShift;
}

[StructLayout(LayoutKind.Sequential)]
public struct TraceRecord  // 608 bytes
{
    public int distStart;      // 0.01 m
    public int distEnd;        // 0.01 m
    public int sampleSpacing;  // 0.01 m
    public int pulseWidth;
    public int startLevel;     // 0.001 dB
    public int bscLevel;       // 0.001 dB
    public ushort dataFlag;
    public ushort calcMode;
    public short segCount;
    public byte linShift;
    [MarshalAs(UnmanagedType.ByValArray, SizeConst = 20)]
    public SegmentEntry[] segments;  // at 32
    public ushort traceKind;         // at 592
    public IntPtr levels;            // const uint16_t*, at 596
    public IntPtr linear;            // const uint32_t*, at 600
    public short gainMode;           // at 604
}

[StructLayout(LayoutKind.Sequential)]
public struct LossResult  // 40 bytes, doubles at 24 and 32
{
    public int distance;
    public int loss;
    public int lossPerKm;
    public ushort satState;
    public int returnLoss;
    public double slope;
    public double refLevel;
}

public static class Measqelm
{
    public const int NoValue = 0x7FFFFFFF;  // MEAS_NO_VALUE

    [DllImport("MEASQELM.dll", EntryPoint = "_MeasLossLsa2pa@12", CallingConvention = CallingConvention.StdCall,
               ExactSpelling = true)]
    public static extern int MeasLossLsa2pa(uint approxMode, int[] markers, [In] ref TraceRecord trace);

    [DllImport("MEASQELM.dll", EntryPoint = "_MeasLossTORL@16", CallingConvention = CallingConvention.StdCall,
               ExactSpelling = true)]
    public static extern int MeasLossTORL(uint approxMode, int[] markers, [In] ref TraceRecord trace,
                                          out LossResult result);

    [DllImport("FILEQELM.dll", EntryPoint = "_e_cnvlin@4", CallingConvention = CallingConvention.StdCall,
               ExactSpelling = true)]
    public static extern uint e_cnvlin(uint level);
}

public static class Example
{
    public static int Main()
    {
        // Four samples 1 m apart. The library reads the arrays through the
        // record's pointers, so they stay pinned for the calls.
        ushort[] levels = { 100, 90, 80, 60 };
        uint[] linear = new uint[4];
        GCHandle levelsHandle = GCHandle.Alloc(levels, GCHandleType.Pinned);
        GCHandle linearHandle = GCHandle.Alloc(linear, GCHandleType.Pinned);
        try
        {
            var trace = new TraceRecord
            {
                distEnd = 300,
                sampleSpacing = 100,
                dataFlag = 1,
                segments = new SegmentEntry[20],
                levels = levelsHandle.AddrOfPinnedObject(),
                linear = linearHandle.AddrOfPinnedObject(),
            };
            int[] markers = { 300, 0 };  // far, near

            int loss = Measqelm.MeasLossLsa2pa(0, markers, ref trace);
            Measqelm.MeasLossTORL(0, markers, ref trace, out LossResult result);
            Console.WriteLine("section loss {0} (0.001 dB), loss per km {1} (0.001 dB/km), slope {2}", loss,
                              result.lossPerKm, result.slope);
            Console.WriteLine("return loss {0}", result.returnLoss == Measqelm.NoValue ? "no value" : "measured");
            Console.WriteLine("e_cnvlin(5000) = {0}; TraceRecord is {1} bytes", Measqelm.e_cnvlin(5000),
                              Marshal.SizeOf<TraceRecord>());
            return loss == 39 ? 0 : 1;
        }
        finally
        {
            levelsHandle.Free();
            linearHandle.Free();
        }
    }
}
