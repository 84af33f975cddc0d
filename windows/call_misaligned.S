/* Calls a __stdcall function with the stack pointer a chosen number of
 * bytes past a 16-byte boundary at the call instruction, as a caller that
 * keeps only the 4-byte alignment of 32-bit Windows may leave it.
 *
 * uint32_t callMisaligned(const void *function, const uint32_t *arguments,
 *                         uint32_t count, uint32_t offset, int32_t *unpopped)
 * (cdecl) pushes arguments[count-1] .. arguments[0], calls, and stores in
 * *unpopped how many bytes of arguments the callee left on the stack: 0
 * for a __stdcall callee that pops exactly its own. Returns eax. */
        .text
        .globl  _callMisaligned
        .def    _callMisaligned; .scl 2; .type 32; .endef
_callMisaligned:
        pushl   %ebp
        movl    %esp, %ebp
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        movl    12(%ebp), %esi          /* arguments */
        movl    16(%ebp), %ecx          /* count */
        leal    (,%ecx,4), %edx         /* bytes of arguments */
        /* A 16-byte boundary well below, lifted by offset and by the
         * arguments, so that the last push leaves esp at boundary + offset. */
        leal    -64(%esp), %eax
        subl    %edx, %eax
        andl    $-16, %eax
        addl    20(%ebp), %eax
        addl    %edx, %eax
        movl    %eax, %esp
        movl    %esp, %ebx              /* where a __stdcall callee leaves esp */
1:      testl   %ecx, %ecx
        jz      2f
        decl    %ecx
        pushl   (%esi,%ecx,4)
        jmp     1b
2:      call    *8(%ebp)
        movl    %esp, %ecx
        subl    %ebx, %ecx
        negl    %ecx                    /* bytes still pushed: ebx - esp */
        movl    24(%ebp), %edx
        movl    %ecx, (%edx)
        leal    -12(%ebp), %esp
        popl    %edi
        popl    %esi
        popl    %ebx
        popl    %ebp
        ret
