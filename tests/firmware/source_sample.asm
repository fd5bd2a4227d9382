; An 8051 program with what vespin-source must tell apart: vectors, a jump
; table after JMP @A+DPTR, a string after RET, a table of code addresses,
; SFR and bit names, a complemented bit and A5h that code never reaches.
	.org	0x0000
	ljmp	start
	.org	0x0003
	ljmp	external0
	.org	0x000B
	reti
	.org	0x0030
start:	mov	sp, #0x60
	mov	dptr, #greeting
	acall	print
	mov	a, r7
	anl	a, #0x03
	mov	dptr, #cases
	rl	a
	jmp	@a+dptr
cases:	ajmp	case0
	ajmp	case1
	ajmp	case2
	ajmp	case3
case0:	setb	P1.0
	sjmp	start
case1:	clr	P1.1
	sjmp	start
case2:	orl	c, /ACC.7
	mov	P1.2, c
	sjmp	start
case3:	mov	dptr, #handlers
	sjmp	start
; Characters until 00h, out through the serial port.
print:	clr	a
	movc	a, @a+dptr
	jz	printed
	mov	SBUF, a
wait:	jnb	TI, wait
	clr	TI
	inc	dptr
	sjmp	print
printed:
	ret
greeting:
	.byte	"Hello, \"8051\" \\ world", 13, 10, 0
	.byte	0xA5
handlers:
	.word	handler0, handler1
handler0:
	cpl	P3.4
	ret
handler1:
	djnz	0x30, handler1
	ret
external0:
	push	PSW
	pop	PSW
	reti
