; Blinks an LED on port 1, bit 0, from a timer 0 interrupt, and echoes
; every byte that arrives on the serial port.
        .org    0x0000
        ljmp    start

        .org    0x000b          ; timer 0 overflow
        djnz    0x30, tick_done
        mov     0x30, #20       ; 20 overflows between toggles
        cpl     0x90            ; P1.0
tick_done:
        reti

        .org    0x0030
start:  mov     sp, #0x50
        mov     tmod, #0x21     ; timer 1 baud rate, timer 0 16-bit
        mov     th1, #0xfd      ; 9600 baud at 11.0592 MHz
        mov     scon, #0x50
        setb    tr1
        mov     0x30, #20
        setb    et0
        setb    ea
        setb    tr0
echo:   jnb     ri, echo
        clr     ri
        mov     a, sbuf
        cjne    a, #0x0d, send
        mov     dptr, #banner
        acall   print
        sjmp    echo
send:   acall   put
        sjmp    echo

print:  clr     a
        movc    a, @a+dptr
        jz      print_done
        acall   put
        inc     dptr
        sjmp    print
print_done:
        ret

put:    jnb     ti, put
        clr     ti
        mov     sbuf, a
        ret

banner: .byte   "8051 ready", 0x0d, 0x0a, 0
